/*
 * Turns the raw bytes of a subtitle file into UTF-8 and measures UTF-8 text in UTF-16 units. The
 * first two bytes decide the path: a byte order mark sends the rest through the UTF-16 converter,
 * and other input is checked sequence by sequence and copied. Both paths write U+FFFD for what
 * they cannot decode, so damaged input yields text rather than an error.
 */
#include "engine/layers/subtitle_text.hpp"

namespace corvelo {
namespace {

// Does not check `code`: callers must pass no surrogates and nothing above 0x10FFFF. For example
// 0xE9 becomes the bytes C3 A9.
void appendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

constexpr char32_t kReplacement = 0xFFFD;

std::string fromUtf16(std::span<const std::uint8_t> bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size());
  auto unit = [&](std::size_t i) -> char32_t {
    return bigEndian ? (bytes[i] << 8 | bytes[i + 1]) : (bytes[i + 1] << 8 | bytes[i]);
  };
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const char32_t first = unit(i);
    // A high surrogate needs two more bytes after its own; without them it is treated as a lone
    // one below.
    if (first >= 0xD800 && first <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t second = unit(i + 2);
      if (second >= 0xDC00 && second <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        appendUtf8(out, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
        // Together with the loop's own step this skips all four bytes of the pair.
        i += 2;
        continue;
      }
    }
    // Only the lone surrogate is consumed, so the unit after it is still decoded by itself.
    appendUtf8(out, first >= 0xD800 && first <= 0xDFFF ? kReplacement : first);
  }
  // An odd byte at the end is half a unit.
  if (i < bytes.size()) appendUtf8(out, kReplacement);
  return out;
}

// The length of the well-formed UTF-8 sequence at `i`, or 0.
std::size_t sequenceLength(std::span<const std::uint8_t> bytes, std::size_t i) {
  const std::uint8_t lead = bytes[i];
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  char32_t code = 0;
  // C0 and C1 could only begin overlong forms, so the range starts at C2 and two-byte codes need
  // no check further down.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07;
  } else {
    return 0;
  }
  // The sequence is cut off by the end of the input.
  if (i + length > bytes.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((bytes[i + k] & 0xC0) != 0x80) return 0;
    code = code << 6 | (bytes[i + k] & 0x3F);
  }
  // E0 80 80 would decode to 0, which belongs in one byte; such longer spellings are refused.
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  const bool invalid = (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF;
  return overlong || invalid ? 0 : length;
}

}  // namespace

std::string subtitleFileText(std::span<const std::uint8_t> bytes) {
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return fromUtf16(bytes.subspan(2), false);
  if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return fromUtf16(bytes.subspan(2), true);
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = sequenceLength(bytes, i);
    if (length == 0) {
      appendUtf8(out, kReplacement);
      // Steps over one byte only, so that a good sequence right behind a bad byte is still found.
      ++i;
    } else {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), length);
      i += length;
    }
  }
  return out;
}

// Expects well-formed UTF-8, as it looks at single bytes: a letter followed by one four-byte
// character counts 1 + 2 = 3.
std::size_t utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) != 0x80) ++units;  // a lead byte starts a character
    if (c >= 0xF0) ++units;           // four-byte characters take a surrogate pair
  }
  return units;
}

}  // namespace corvelo
