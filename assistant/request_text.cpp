#include "assistant/request_text.hpp"

#include <re2/re2.h>
#include <utf8proc.h>

namespace corvelo {
namespace {

template <typename Map>
std::string mapped(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t at = 0;
  const auto size = static_cast<utf8proc_ssize_t>(text.size());
  while (at < size) {
    utf8proc_int32_t point = 0;
    const utf8proc_ssize_t length = utf8proc_iterate(bytes + at, size - at, &point);
    if (length <= 0) {
      // A malformed byte stays as it is.
      out.push_back(text[static_cast<std::size_t>(at)]);
      ++at;
      continue;
    }
    utf8proc_uint8_t buffer[4];
    const utf8proc_ssize_t written = utf8proc_encode_char(map(point), buffer);
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(written));
    at += length;
  }
  return out;
}

bool isSpace(utf8proc_int32_t point) {
  if (point == ' ' || (point >= 0x09 && point <= 0x0D) || point == 0xA0 || point == 0xFEFF) return true;
  return utf8proc_category(point) == UTF8PROC_CATEGORY_ZS || point == 0x2028 || point == 0x2029;
}

}  // namespace

std::string lowerCased(std::string_view text) { return mapped(text, utf8proc_tolower); }

std::string upperCased(std::string_view text) { return mapped(text, utf8proc_toupper); }

std::size_t codePointCount(std::string_view text) {
  std::size_t count = 0;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t at = 0;
  const auto size = static_cast<utf8proc_ssize_t>(text.size());
  while (at < size) {
    utf8proc_int32_t point = 0;
    const utf8proc_ssize_t length = utf8proc_iterate(bytes + at, size - at, &point);
    at += length > 0 ? length : 1;
    ++count;
  }
  return count;
}

std::string trimmed(std::string_view text) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  const auto size = static_cast<utf8proc_ssize_t>(text.size());
  utf8proc_ssize_t begin = 0;
  utf8proc_ssize_t end = 0;
  bool seen = false;
  utf8proc_ssize_t at = 0;
  while (at < size) {
    utf8proc_int32_t point = 0;
    utf8proc_ssize_t length = utf8proc_iterate(bytes + at, size - at, &point);
    if (length <= 0) length = 1;
    if (length <= 0 || !isSpace(point)) {
      if (!seen) begin = at;
      seen = true;
      end = at + length;
    }
    at += length;
  }
  return seen ? std::string(text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)))
              : std::string();
}

std::string normalisedRequest(std::string_view text, std::string_view endings) {
  static const RE2 politeness(R"(^(?:(?:can|could|would) you\s+)?(?:please\s+)?)");
  std::string n = lowerCased(trimmed(text));
  RE2::Replace(&n, politeness, "");
  if (!n.empty() && endings.find(n.back()) != std::string_view::npos) n.pop_back();
  return n;
}

}  // namespace corvelo
