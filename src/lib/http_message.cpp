/*
 * Provides header lookup, response building, reason phrases and the decoding of percent escapes
 * and query strings. The public decoding functions share one decoder and one walk over the
 * "&"-separated pairs, so they treat malformed escapes and empty pairs alike.
 */
#include "src/lib/http_message.hpp"
#include "engine/math/hex_digit.hpp"

namespace corvelo {

// Compares names exactly and returns the first match. The server stores names in lower case, so
// callers must ask in lower case. The pointer is valid only while the headers stay unchanged.
const std::string* HttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return &value;
  }
  return nullptr;
}

HttpResponse HttpResponse::text(int status, std::string body, std::string mediaType) {
  HttpResponse response;
  response.status = status;
  response.body = std::move(body);
  response.headers.emplace_back("Content-Type", std::move(mediaType));
  return response;
}

std::string_view statusReason(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 422: return "Unprocessable Content";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Unknown";
  }
}

namespace {
// Decodes "%41" as 4 * 16 + 1 = 65, the letter A. On failure, out keeps what was decoded up to
// that point.
bool decodeComponent(std::string_view text, bool plusIsSpace, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Both digits must exist: for "%4", i is 0 and the size 2, so 0 + 2 >= 2 fails.
      if (i + 2 >= text.size()) return false;
      int high = hexDigitValue(text[i + 1]);
      int low = hexDigitValue(text[i + 2]);
      if (high < 0 || low < 0) return false;
      char decoded = static_cast<char>(high * 16 + low);
      // A zero byte would end the text early wherever it is used as a C string.
      if (decoded == '\0') return false;
      out.push_back(decoded);
      i += 2;
    } else if (plusIsSpace && c == '+') {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return true;
}

template <class Fn>
void forEachParameter(std::string_view query, Fn&& fn) {
  std::size_t start = 0;
  // start may equal the size, as after the "&" in "a&"; the empty pair found there is skipped.
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    std::string_view pair = query.substr(start, end - start);
    if (!pair.empty()) fn(pair);
    start = end + 1;
  }
}
}  // namespace

bool percentDecode(std::string_view text, std::string& out) {
  return decodeComponent(text, false, out);
}

// The first pair whose key matches and whose value decodes wins. "a" without "=" counts as found
// with an empty value.
bool queryParameter(std::string_view query, std::string_view name, std::string& value) {
  bool found = false;
  forEachParameter(query, [&](std::string_view pair) {
    if (found) return;
    std::string_view key = pair.substr(0, pair.find('='));
    std::string decodedKey;
    if (!decodeComponent(key, true, decodedKey) || decodedKey != name) return;
    std::string_view rawValue =
        key.size() < pair.size() ? pair.substr(key.size() + 1) : std::string_view();
    found = decodeComponent(rawValue, true, value);
  });
  return found;
}

std::string queryWithout(std::string_view query, std::string_view name) {
  std::string kept;
  forEachParameter(query, [&](std::string_view pair) {
    std::string decodedKey;
    decodeComponent(pair.substr(0, pair.find('=')), true, decodedKey);
    if (decodedKey == name) return;
    if (!kept.empty()) kept += '&';
    // The pair is copied undecoded, so its escapes survive: "a=1&b=%20&a=2" without "a" gives
    // "b=%20".
    kept += pair;
  });
  return kept;
}

}  // namespace corvelo
