#include "engine/probe/box_walk.hpp"

#include <algorithm>

#include "engine/probe/big_endian.hpp"

namespace corvelo {
namespace {

// Sizes beyond 2^53 - 1 cannot be trusted by readers that keep sizes as
// doubles; the walk refuses them like any other impossible size.
constexpr std::uint64_t kLargestSafeInteger = (std::uint64_t{1} << 53) - 1;

}  // namespace

std::vector<Box> walkBoxes(std::span<const std::uint8_t> bytes, std::uint64_t from, std::uint64_t to) {
  std::vector<Box> boxes;
  to = std::min<std::uint64_t>(to, bytes.size());
  std::uint64_t position = from;
  while (position + 8 <= to) {
    std::uint64_t size = readBe32(bytes, position);
    std::uint64_t header = 8;
    if (size == 1) {
      if (position + 16 > to) break;
      size = readBe64(bytes, position + 8);
      header = 16;
    } else if (size == 0) {
      size = to - position;
    }
    if (size > kLargestSafeInteger || size < header || size > to - position) break;
    Box box;
    box.type.assign(reinterpret_cast<const char*>(bytes.data() + position + 4), 4);
    box.start = position;
    box.contentStart = position + header;
    box.end = position + size;
    boxes.push_back(std::move(box));
    position += size;
  }
  return boxes;
}

}  // namespace corvelo
