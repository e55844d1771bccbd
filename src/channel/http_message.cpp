/*
 * Helpers for reading requests and forming answers: header lookup, media type checks, status
 * phrases and query decoding. The query functions share one splitter and one decoder, so they
 * agree on what a parameter is.
 */
#include "src/channel/http_message.hpp"
#include "engine/math/hex_digit.hpp"

#include <algorithm>
#include <cctype>

namespace corvelo {

// Compares names exactly, so callers must use the spelling stored in the request. Of repeated
// headers the first wins; headerCount tells whether there are more. The pointer is valid only
// while the request's headers stay unchanged.
const std::string* HttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return &value;
  }
  return nullptr;
}

std::size_t HttpRequest::headerCount(std::string_view name) const {
  std::size_t count = 0;
  for (const auto& [key, value] : headers) count += key == name ? 1 : 0;
  return count;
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
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 422: return "Unprocessable Content";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Unknown";
  }
}

namespace {

bool isTokenChar(char c) {
  // std::isalnum is undefined for negative values, which a plain char may hold for bytes above
  // 127.
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::string_view trimSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool isToken(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

bool isQuotedString(std::string_view text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    // A backslash takes the next character with it, so an escaped quote inside the value does not
    // end it.
    if (text[i] == '\\') ++i;
    else if (text[i] == '"') return false;
  }
  return true;
}

}  // namespace

// `type` must be given in lower case, because only the header's side is lowered. Malformed
// parameters fail the whole value: "application/json;x" has no '=' and is refused, and so is a
// trailing ';'.
bool hasMediaType(std::string_view value, std::string_view type) {
  std::size_t end = value.find(';');
  std::string_view essence = trimSpaces(value.substr(0, end));
  if (essence.size() != type.size()) return false;
  for (std::size_t i = 0; i < type.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(essence[i])) != type[i]) return false;
  }
  // Each parameter is token=token or token="quoted"; a quoted value holds no ';' here.
  while (end != std::string_view::npos) {
    const std::size_t next = value.find(';', end + 1);
    const std::string_view parameter =
        trimSpaces(value.substr(end + 1, next == std::string_view::npos ? std::string_view::npos : next - end - 1));
    const std::size_t equals = parameter.find('=');
    if (equals == std::string_view::npos || !isToken(parameter.substr(0, equals))) return false;
    const std::string_view parameterValue = parameter.substr(equals + 1);
    if (!isToken(parameterValue) && !isQuotedString(parameterValue)) return false;
    end = next;
  }
  return true;
}

namespace {
// Turns %41 into 4 * 16 + 1 = 65, the letter A. Incomplete escapes, non-hex digits and an encoded
// zero byte answer false, and `out` may then hold part of the text.
bool decodeComponent(std::string_view text, bool plusIsSpace, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size()) return false;
      int high = hexDigitValue(text[i + 1]);
      int low = hexDigitValue(text[i + 2]);
      if (high < 0 || low < 0) return false;
      char decoded = static_cast<char>(high * 16 + low);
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
  // The last pair ends at the query's size, which moves `start` one past it and ends the loop.
  // Empty pairs are skipped, so "a=1&&b=2" gives two.
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    std::string_view pair = query.substr(start, end - start);
    if (!pair.empty()) fn(pair);
    start = end + 1;
  }
}
}  // namespace

// Leaves '+' as it is; only query parameters read it as a space.
bool percentDecode(std::string_view text, std::string& out) {
  return decodeComponent(text, false, out);
}

// Takes the first matching pair whose value decodes. A name without '=' counts as found with an
// empty value. `value` is meaningful only when the answer is true.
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

// Names are compared decoded, but the kept pairs are copied in their original encoding. Removing
// "key" from "lab=1&key=abc" leaves "lab=1", with no stray '&'.
std::string queryWithout(std::string_view query, std::string_view name) {
  std::string kept;
  forEachParameter(query, [&](std::string_view pair) {
    std::string decodedKey;
    decodeComponent(pair.substr(0, pair.find('=')), true, decodedKey);
    if (decodedKey == name) return;
    if (!kept.empty()) kept += '&';
    kept += pair;
  });
  return kept;
}

}  // namespace corvelo
