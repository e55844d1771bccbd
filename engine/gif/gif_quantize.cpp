/*
 * Maps RGBA pixels to palette indices. The constructor prepares the dither offsets and, for colour
 * cubes, one lookup table per channel; quantizeGifFrame then runs the quantizer row by row.
 * Marking transparency is a separate pass over the finished indices, and it needs the same pixels
 * again for their alpha.
 */
#include "engine/gif/gif_quantize.hpp"

#include <algorithm>
#include <stdexcept>

#include "engine/gif/gif_palette.hpp"
#include "engine/math/round.hpp"

namespace corvelo {
namespace {

// Fills the 16 × 256 table of one channel with `bits` bits, shifted left by `shift`.
void fillChannel(std::array<std::uint8_t, 16 * 256>& table, const std::array<double, 16>& offsets, int bits,
                 int shift) {
  const int top = (1 << bits) - 1;
  for (int cell = 0; cell < 16; ++cell) {
    for (int v = 0; v < 256; ++v) {
      // For v = 200 at 2 bits the exact level is 2.35; the lowest offset gives 1.88, so 2, and the
      // highest gives 2.82, so 3.
      const double level = roundHalfUp(static_cast<double>(v) * top / 255 + offsets[static_cast<std::size_t>(cell)]);
      const int clamped = std::clamp(static_cast<int>(level), 0, top);
      table[static_cast<std::size_t>(cell * 256 + v)] = static_cast<std::uint8_t>(clamped << shift);
    }
  }
}

}  // namespace

GifQuantizer::GifQuantizer(int colors, bool dither) {
  for (std::size_t cell = 0; cell < 16; ++cell) {
    // Subtracting 7.5 centres the matrix on zero, so the offsets stay within ±0.46875 of a step
    // and average out over a 4 × 4 cell.
    offsets_[cell] = dither ? (kGifDitherMatrix[cell] - 7.5) / 16 : 0.0;
  }
  const GifPaletteBits bits = gifPaletteBits(colors);
  grey_ = bits.grey();
  greyTop_ = colors - 1;
  // Grey rows work from luma and offsets_ directly, so the channel tables stay unused.
  if (grey_) return;
  // The shifts must match the bit layout in gifPalette, or the indices would name other colours.
  fillChannel(red_, offsets_, bits.red, bits.green + bits.blue);
  fillChannel(green_, offsets_, bits.green, bits.blue);
  fillChannel(blue_, offsets_, bits.blue, 0);
}

Bytes quantizeGifFrame(std::span<const std::uint8_t> rgba, int width, int height, int colors, bool dither) {
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (width < 0 || height < 0 || rgba.size() < count * 4) throw std::invalid_argument("pixels do not match the size");
  const GifQuantizer quantizer(checkedGifColors(colors), dither);
  Bytes indices(count);
  for (int y = 0; y < height; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    quantizer.quantizeRow<0, 1, 2>(rgba.data() + row * 4, width, y, indices.data() + row);
  }
  return indices;
}

// Run this once per frame: a second pass would move black from entry 1 on to entry 2, which is not
// black.
void markGifTransparencyRow(std::uint8_t* indices, const std::uint8_t* rgba, std::size_t count) {
  for (std::size_t x = 0; x < count; ++x, rgba += 4) {
    std::uint8_t& index = indices[x];
    if (rgba[3] < 128) {
      index = 0;
    } else if (index < 2) {
      ++index;
    }
  }
}

void markGifTransparency(std::span<std::uint8_t> indices, std::span<const std::uint8_t> rgba) {
  if (rgba.size() < indices.size() * 4) throw std::invalid_argument("pixels do not match the indices");
  markGifTransparencyRow(indices.data(), rgba.data(), indices.size());
}

}  // namespace corvelo
