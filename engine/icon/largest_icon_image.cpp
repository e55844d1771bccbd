/*
 * Finds the widest entry in an icon's directory and copies out its bytes, checking the header and
 * directory before any entry is read. The copied data is not checked to be a PNG.
 */
#include "engine/icon/largest_icon_image.hpp"

#include <cstdint>

#include "engine/archive/little_endian.hpp"
#include "engine/failure.hpp"
#include "engine/icon/icon_file.hpp"

namespace corvelo {
namespace {

constexpr std::size_t kMaxImages = 7;

// The width byte counts 0 as 256.
int widthOf(const std::uint8_t* entry) { return entry[0] == 0 ? 256 : entry[0]; }

}  // namespace

Bytes largestIconImage(std::span<const std::uint8_t> icon) {
  if (icon.size() < kIconHeaderSize) throw Failure("Invalid ICO directory.");
  const std::uint16_t count = readU16(icon.data() + 4);
  // The size test bounds the loop below, which reads entries without further checks.
  if (readU16(icon.data()) != 0 || readU16(icon.data() + 2) != kIconImageType || count < 1 || count > kMaxImages ||
      icon.size() < kIconHeaderSize + kIconEntrySize * count) {
    throw Failure("Invalid ICO directory.");
  }
  const std::uint8_t* largest = nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = icon.data() + kIconHeaderSize + kIconEntrySize * i;
    // Strictly wider, so the first of equal entries stays.
    if (!largest || widthOf(entry) > widthOf(largest)) largest = entry;
  }
  // 64 bits keep the sum below from wrapping: 0xFFFFFFFF + 2 would be 1 in 32 bits.
  const std::uint64_t size = readU32(largest + 8);
  const std::uint64_t offset = readU32(largest + 12);
  if (offset + size > icon.size()) throw Failure("Invalid ICO payload.");
  return Bytes(icon.begin() + static_cast<std::ptrdiff_t>(offset),
               icon.begin() + static_cast<std::ptrdiff_t>(offset + size));
}

}  // namespace corvelo
