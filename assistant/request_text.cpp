/*
 * Provides the case mapping, counting and clean-up that the request rules share, all built on
 * decoding UTF-8 into code points.
 */
#include "assistant/request_text.hpp"

#include <re2/re2.h>
#include <utf8proc.h>

#include "engine/text/code_points.hpp"

namespace corvelo {
namespace {

// Each code point maps to exactly one other, so "ß" cannot grow into "SS".
std::string mapped(std::string_view text, utf8proc_int32_t (*map)(utf8proc_int32_t)) {
  std::vector<char32_t> points = codePoints(text);
  for (char32_t& point : points) point = static_cast<char32_t>(map(static_cast<utf8proc_int32_t>(point)));
  return utf8Text(points);
}

}  // namespace

std::string lowerCased(std::string_view text) { return mapped(text, utf8proc_tolower); }

std::string upperCased(std::string_view text) { return mapped(text, utf8proc_toupper); }

std::size_t codePointCount(std::string_view text) { return codePoints(text).size(); }

std::string normalisedRequest(std::string_view text, std::string_view endings) {
  static const RE2 politeness(R"(^(?:(?:can|could|would) you\s+)?(?:please\s+)?)");
  std::string n = lowerCased(trimmedText(text));
  // The pattern is lower-case, so the text must be lowered first.
  RE2::Replace(&n, politeness, "");
  if (!n.empty() && endings.find(n.back()) != std::string_view::npos) n.pop_back();
  return n;
}

}  // namespace corvelo
