#pragma once
// One HTTP request as the channel reads it, and one response as it writes it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvelo {

using Bytes = std::vector<std::uint8_t>;

struct HttpRequest {
  std::string method;
  std::string path;   // the target before "?", still percent-encoded
  std::string query;  // after "?", without it
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  Bytes body;

  // The first header of that (lower-case) name, or nullptr.
  const std::string* header(std::string_view name) const;
  // How many headers of that (lower-case) name there are.
  std::size_t headerCount(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  // The body is either text owned here or a range of bytes held elsewhere
  // (blobs, embedded files), written without a copy.
  std::string body;
  std::shared_ptr<const Bytes> sharedBody;
  std::size_t sharedOffset = 0;
  std::size_t sharedLength = 0;

  static HttpResponse text(int status, std::string body,
                           std::string mediaType = "text/plain; charset=utf-8");
  HttpResponse& with(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  std::size_t bodySize() const { return sharedBody ? sharedLength : body.size(); }
};

std::string_view statusReason(int status);

// Whether a Content-Type value names exactly `type` (lower case), with
// nothing after it but well-formed parameters ("; charset=utf-8").
bool hasMediaType(std::string_view value, std::string_view type);

// Decodes %XX escapes; nothing when an escape is malformed or decodes to NUL.
bool percentDecode(std::string_view text, std::string& out);

// The value of one query parameter, decoded ("+" is a space), if present.
bool queryParameter(std::string_view query, std::string_view name, std::string& value);

// The query without the named parameter, parameters otherwise unchanged.
std::string queryWithout(std::string_view query, std::string_view name);

}  // namespace corvelo
