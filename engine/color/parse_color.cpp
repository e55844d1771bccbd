/*
 * Turns colour text into "#rrggbb". parseColor trims the text and lets its first character choose
 * between hexColor and keywordColor; both answer a 0xRRGGBB number, which is then written as
 * lower-case digits. A refusal throws, so the helpers return only with a colour in hand.
 */
#include "engine/color/parse_color.hpp"

#include "engine/failure.hpp"
#include "engine/math/hex_digit.hpp"

namespace corvelo {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

[[noreturn]] void refuse() { throw Failure(kInvalidColorText); }

// "#" then 3, 4, 6 or 8 digits; a fourth or eighth digit pair is alpha,
// which must be full.
std::uint32_t hexColor(std::string_view digits) {
  int values[8];
  for (std::size_t i = 0; i < digits.size(); ++i) {
    values[i] = hexDigitValue(digits[i]);
    if (values[i] < 0) refuse();
  }
  std::uint32_t rgb = 0;
  switch (digits.size()) {
    case 3:
    case 4:
      // Each short digit stands for itself twice: #0f8 is #00ff88.
      if (digits.size() == 4 && values[3] != 15) refuse();
      // Times 17 doubles a digit: 10 × 17 = 170, which is 0xaa.
      for (int i = 0; i < 3; ++i) rgb = rgb << 8 | static_cast<std::uint32_t>(values[i] * 17);
      return rgb;
    case 6:
    case 8:
      if (digits.size() == 8 && (values[6] != 15 || values[7] != 15)) refuse();
      for (int i = 0; i < 6; ++i) rgb = rgb << 4 | static_cast<std::uint32_t>(values[i]);
      return rgb;
    default:
      refuse();
  }
}

std::uint32_t keywordColor(std::string_view word) {
  // namedColor expects a lower-case name.
  std::string lower(word);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const std::optional<std::uint32_t> rgb = namedColor(lower);
  if (!rgb) refuse();
  return *rgb;
}

}  // namespace

std::string parseColor(std::string_view text) {
  text = trimmed(text);
  // The emptiness test must come first, as front() needs a character.
  const std::uint32_t rgb = !text.empty() && text.front() == '#' ? hexColor(text.substr(1)) : keywordColor(text);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string result = "#000000";
  // Fills from the right: the lowest four bits go to result[6], the highest to result[1], and the
  // "#" stays.
  for (int i = 0; i < 6; ++i) result[6 - i] = kDigits[(rgb >> (4 * i)) & 15];
  return result;
}

}  // namespace corvelo
