// libFuzzer target for what the channel parses itself, in-process: the
// first line is a Content-Type, the second a Range header, the third a
// query string, the rest a body. The body goes through the multipart form
// reader, the header through the byte range reader, the query through the
// percent decoding, and the body as a page through the nonce filling.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "src/channel/byte_ranges.hpp"
#include "src/channel/content_policy.hpp"
#include "src/channel/http_message.hpp"
#include "src/channel/multipart_form.hpp"

namespace {

std::string_view nextLine(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  const std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view contentType = nextLine(rest);
  const std::string_view rangeHeader = nextLine(rest);
  const std::string_view query = nextLine(rest);
  const std::span<const std::uint8_t> body(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());

  if (const auto boundary = corvelo::formBoundary(contentType)) {
    if (const auto parts = corvelo::parseMultipartForm(body, *boundary)) {
      for (const auto& part : *parts) {
        if (part.content.data() < body.data() || part.content.data() + part.content.size() > body.data() + body.size()) {
          __builtin_trap();
        }
      }
    }
  }
  corvelo::hasMediaType(contentType, "application/json");

  corvelo::ByteRange range;
  if (corvelo::parseByteRange(rangeHeader, body.size(), range) == corvelo::RangeAnswer::Partial) {
    if (range.length == 0 || range.offset >= body.size() || range.length > body.size() - range.offset) __builtin_trap();
  }

  std::string value;
  corvelo::queryParameter(query, "name", value);
  corvelo::queryWithout(query, "page");
  std::string decoded;
  corvelo::percentDecode(query, decoded);

  std::string page(rest);
  corvelo::fillNonces(page);
  return 0;
}
