#pragma once
// The variable-length LZW code stream of GIF image data: a clear code first,
// codes growing from min code size + 1 up to 12 bits, a clear code and a
// fresh table whenever the next code would be 4096, the end-of-information
// code last, packed least significant bit first into sub-blocks of at most
// 255 bytes and closed by a zero-length block.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/gif/gif_output.hpp"

namespace corvelo {

class GifLzwEncoder {
 public:
  GifLzwEncoder();

  // Writes the image data of `indices` (each below 2^minCodeSize, which is
  // 2 to 8): the min code size byte, the sub-blocks and the terminator.
  void encode(std::span<const std::uint8_t> indices, int minCodeSize, GifOutput& out);

 private:
  // Open addressing over (prefix code, next index) → code. Slots of older
  // tables are told apart by a generation number, so starting a fresh table
  // costs nothing.
  static constexpr int kTableBits = 13;
  std::vector<std::uint64_t> slots_;
  std::uint32_t generation_ = 0;
};

}  // namespace corvelo
