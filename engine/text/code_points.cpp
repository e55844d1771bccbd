/*
 * Converts between UTF-8 and code points and builds the text clean-ups on that. Trimming decodes
 * the whole text, drops white space at both ends and encodes the rest, so malformed bytes come
 * back as U+FFFD. Removing bidirectional controls works on the raw bytes instead, which leaves
 * malformed input untouched.
 */
#include "engine/text/code_points.hpp"

#include <utf8proc.h>

namespace corvelo {

std::vector<char32_t> codePoints(std::string_view text) {
  std::vector<char32_t> points;
  // Each code point takes at least one byte, so the byte count is an upper bound.
  points.reserve(text.size());
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  std::size_t at = 0;
  while (at < text.size()) {
    utf8proc_int32_t point = 0;
    const utf8proc_ssize_t length =
        utf8proc_iterate(bytes + at, static_cast<utf8proc_ssize_t>(text.size() - at), &point);
    // Stepping a single byte after an error lets decoding pick up again at the next valid
    // sequence, and guarantees that the loop advances.
    if (length <= 0) {
      points.push_back(0xFFFD);
      ++at;
    } else {
      points.push_back(static_cast<char32_t>(point));
      at += static_cast<std::size_t>(length);
    }
  }
  return points;
}

std::string utf8Text(const std::vector<char32_t>& points) {
  std::string out;
  out.reserve(points.size());
  // Four bytes hold the longest UTF-8 sequence.
  utf8proc_uint8_t buffer[4];
  for (const char32_t point : points) {
    const auto length = utf8proc_encode_char(static_cast<utf8proc_int32_t>(point), buffer);
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
  }
  return out;
}

bool isWhiteSpace(char32_t point) {
  // These have control or format categories in Unicode, so the separator test below would miss
  // them.
  if (point == 0xFEFF || (point >= 0x09 && point <= 0x0D) || point == 0x85) return true;
  const utf8proc_category_t category = utf8proc_category(static_cast<utf8proc_int32_t>(point));
  return category == UTF8PROC_CATEGORY_ZS || category == UTF8PROC_CATEGORY_ZL || category == UTF8PROC_CATEGORY_ZP;
}

std::string trimmedText(std::string_view text) {
  const std::vector<char32_t> points = codePoints(text);
  std::size_t begin = 0;
  std::size_t end = points.size();
  while (begin < end && isWhiteSpace(points[begin])) ++begin;
  while (end > begin && isWhiteSpace(points[end - 1])) --end;
  return utf8Text(std::vector<char32_t>(points.begin() + static_cast<std::ptrdiff_t>(begin),
                                        points.begin() + static_cast<std::ptrdiff_t>(end)));
}

std::string withoutBidiControls(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Reading 0 past the end lets a sequence cut off at the end of the text fail the comparisons
    // and be kept.
    const auto byte = [&](std::size_t at) { return at < text.size() ? static_cast<unsigned char>(text[at]) : 0u; };
    if (byte(i) == 0xD8 && byte(i + 1) == 0x9C) {  // U+061C
      ++i;
      continue;
    }
    if (byte(i) == 0xE2) {
      const unsigned second = byte(i + 1);
      const unsigned third = byte(i + 2);
      // For example U+202E is E2 80 AE and U+2069 is E2 81 A9.
      const bool control = (second == 0x80 && (third == 0x8E || third == 0x8F || (third >= 0xAA && third <= 0xAE))) ||
                           (second == 0x81 && third >= 0xA6 && third <= 0xA9);
      if (control) {
        // Skips two bytes here and the third through the loop's own increment.
        i += 2;
        continue;
      }
    }
    kept.push_back(text[i]);
  }
  return kept;
}

}  // namespace corvelo
