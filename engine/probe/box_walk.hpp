#pragma once
// Walking the boxes of an ISO base media file (MP4, QuickTime) over one byte
// range, the way a parent box's children are laid out.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace corvelo {

struct Box {
  std::string type;           // four characters
  std::uint64_t start = 0;    // first byte of the header
  std::uint64_t contentStart = 0;
  std::uint64_t end = 0;      // one past the last byte
};

// The boxes laid end to end in [from, to) of `bytes`. Size 1 takes a 64-bit
// size after the type; size 0 runs to `to`. The walk stops quietly at a
// header that cannot be read whole, or at a size that is smaller than its
// header, not a safe integer or larger than what is left of the range.
std::vector<Box> walkBoxes(std::span<const std::uint8_t> bytes, std::uint64_t from, std::uint64_t to);

}  // namespace corvelo
