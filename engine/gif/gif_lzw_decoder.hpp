#pragma once
// Decoding GIF image data: the LZW code stream read from its sub-blocks.
#include <cstddef>
#include <cstdint>
#include <span>

namespace corvelo {

// Decodes `blocks` (length-prefixed sub-blocks, as stored after the min code
// size byte) into `indices`, stopping when it is full, at the
// end-of-information code, at the end of the data or at the first code that
// cannot be right. Answers how many indices were written; damaged data
// leaves the rest as it was.
std::size_t decodeGifLzw(std::span<const std::uint8_t> blocks, int minCodeSize, std::span<std::uint8_t> indices);

}  // namespace corvelo
