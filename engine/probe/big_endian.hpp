#pragma once
// Reading big-endian numbers and four-character codes out of a byte span.
// Callers check the bounds; these helpers only assemble the bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace corvelo {

inline std::uint16_t readBe16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

inline std::uint32_t readBe32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
         (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

inline std::uint64_t readBe64(std::span<const std::uint8_t> bytes, std::size_t at) {
  return (std::uint64_t{readBe32(bytes, at)} << 32) | readBe32(bytes, at + 4);
}

// Whether the bytes at `at` spell `code` (false when they run past the end).
inline bool hasCodeAt(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view code) {
  if (at > bytes.size() || bytes.size() - at < code.size()) return false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    if (bytes[at + i] != static_cast<std::uint8_t>(code[i])) return false;
  }
  return true;
}

}  // namespace corvelo
