/*
 * Builds a GIF in memory in the order of the file: the constructor writes all that precedes the
 * frames, each addFrame appends a control block and an LZW-coded image, and finish closes the file
 * and hands over the bytes. All parts go through one output of fixed capacity, so finish has to
 * come last.
 */
#include "engine/gif/gif_writer.hpp"

#include <algorithm>
#include <stdexcept>

#include "engine/gif/gif_palette.hpp"

namespace corvelo {
namespace {

constexpr std::uint8_t kHeader[] = {'G', 'I', 'F', '8', '9', 'a'};
// 0x0B is the length of the 11-character name and 0x03 that of the data after it: the 0x01 and the
// two-byte loop count, which the constructor adds with the closing zero.
constexpr std::uint8_t kLoopBlockStart[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0',
                                            0x03, 0x01};

}  // namespace

GifWriter::GifWriter(int width, int height, std::span<const std::uint32_t> palette, std::optional<int> loopCount,
                     std::size_t capacity)
    : width_(width), height_(height), out_(capacity) {
  const int colors = checkedGifColors(static_cast<double>(palette.size()));
  const int bits = gifColorBits(colors);
  // Both sizes are stored in 16 bits, and a larger one would be cut off silently.
  if (width < 1 || width > 0xFFFF || height < 1 || height > 0xFFFF) throw std::invalid_argument("bad GIF size");
  // GIF's LZW data starts at a code size of 2 or more, so a two-colour palette, with 1 bit, still
  // uses 2.
  minCodeSize_ = std::max(2, bits);

  out_.append(kHeader, sizeof kHeader);
  out_.put16(static_cast<unsigned>(width));
  out_.put16(static_cast<unsigned>(height));
  // 0x80 announces the global table and the low bits give its size as a power of two less one: 256
  // colours take 8 bits and give 0x87.
  out_.put(static_cast<std::uint8_t>(0x80 | (bits - 1)));
  out_.put(0);  // background colour index
  out_.put(0);  // pixel aspect ratio
  for (const std::uint32_t colour : palette) {
    const std::uint8_t rgb[3] = {static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
                                 static_cast<std::uint8_t>(colour)};
    out_.append(rgb, 3);
  }
  if (loopCount) {
    out_.append(kLoopBlockStart, sizeof kLoopBlockStart);
    out_.put16(static_cast<unsigned>(*loopCount));
    out_.put(0);
  }
}

void GifWriter::addFrame(std::span<const std::uint8_t> indices, const GifFrameOptions& options) {
  if (indices.size() != static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)) {
    throw std::invalid_argument("frame does not cover the screen");
  }
  // Disposal sits above the transparency flag: disposal 2 with a transparent index gives 2 << 2 |
  // 1 = 9.
  const std::uint8_t control[] = {0x21, 0xF9, 0x04,
                                  static_cast<std::uint8_t>((options.disposal & 7) << 2 |
                                                            (options.transparentIndex ? 1 : 0))};
  out_.append(control, sizeof control);
  out_.put16(static_cast<unsigned>(std::clamp(options.delay, 0, 0xFFFF)));
  // Without a transparent index the flag above is clear, so readers ignore this 0.
  out_.put(static_cast<std::uint8_t>(options.transparentIndex.value_or(0)));
  out_.put(0);

  out_.put(0x2C);
  out_.put16(0);
  out_.put16(0);
  out_.put16(static_cast<unsigned>(width_));
  out_.put16(static_cast<unsigned>(height_));
  out_.put(0);  // no local table, not interlaced
  lzw_.encode(indices, minCodeSize_, out_);
}

Bytes GifWriter::finish() {
  out_.put(0x3B);
  return out_.take();
}

}  // namespace corvelo
