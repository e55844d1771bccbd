/*
 * Turns a Range header and a body size into an offset and length, or says to send everything or
 * refuse. Malformed text gives Whole, while a well-formed range with nothing to send gives
 * Unsatisfiable. `range` is written only for Partial.
 */
#include "src/channel/byte_ranges.hpp"

#include <charconv>

namespace corvelo {
namespace {

bool parseNumber(std::string_view text, std::size_t& value) {
  // Nineteen digits at most stay below 2^64.
  if (text.empty() || text.size() > 19) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

RangeAnswer parseByteRange(std::string_view header, std::size_t size, ByteRange& range) {
  constexpr std::string_view kUnit = "bytes=";
  if (!header.starts_with(kUnit)) return RangeAnswer::Whole;
  std::string_view spec = header.substr(kUnit.size());
  // Several ranges would need a multipart answer; the whole body is a valid
  // answer to that instead.
  if (spec.find(',') != std::string_view::npos) return RangeAnswer::Whole;
  auto dash = spec.find('-');
  if (dash == std::string_view::npos) return RangeAnswer::Whole;
  std::string_view first = spec.substr(0, dash);
  std::string_view last = spec.substr(dash + 1);

  std::size_t start = 0;
  std::size_t end = 0;
  if (first.empty()) {  // the final N bytes
    std::size_t suffix = 0;
    if (!parseNumber(last, suffix)) return RangeAnswer::Whole;
    if (suffix == 0 || size == 0) return RangeAnswer::Unsatisfiable;
    // Of 100 bytes, "-30" starts at 70, and "-300" takes all from 0.
    start = suffix >= size ? 0 : size - suffix;
    end = size - 1;
  } else {
    if (!parseNumber(first, start)) return RangeAnswer::Whole;
    if (last.empty()) {
      end = size == 0 ? 0 : size - 1;
    } else {
      if (!parseNumber(last, end) || end < start) return RangeAnswer::Whole;
      // With size 0 this wraps, but the start check below then refuses the range.
      if (end >= size) end = size - 1;
    }
    if (start >= size) return RangeAnswer::Unsatisfiable;
  }
  range.offset = start;
  // Both ends are inclusive: 10-19 is 10 bytes.
  range.length = end - start + 1;
  return RangeAnswer::Partial;
}

}  // namespace corvelo
