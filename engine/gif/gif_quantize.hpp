#pragma once
// Mapping pixels to the fixed GIF palette: per channel (or, for the grey
// ramps, per luma) the nearest palette level after an optional 4 × 4 ordered
// dither offset. The palette never changes, so the levels of every channel
// value in every dither cell are worked out once and each pixel is three
// table reads.
#include <array>
#include <cstdint>
#include <span>

#include "engine/bytes.hpp"
#include "engine/math/round.hpp"

namespace corvelo {

// The ordered dither matrix, row-major: row = y mod 4, column = x mod 4.
inline constexpr std::array<int, 16> kGifDitherMatrix = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};

class GifQuantizer {
 public:
  // `colors` must already be a checked palette size (checkedGifColors).
  GifQuantizer(int colors, bool dither);

  // One row `y` of `width` pixels, 4 bytes each, with red, green and blue at
  // byte offsets R, G and B; alpha is ignored.
  template <int R, int G, int B>
  void quantizeRow(const std::uint8_t* pixels, int width, int y, std::uint8_t* indices) const;

 private:
  static constexpr int kLevels = 16 * 256;  // dither cell × channel value
  bool grey_ = false;
  int greyTop_ = 0;  // N − 1 of a grey ramp
  std::array<double, 16> offsets_{};
  std::array<std::uint8_t, kLevels> red_{}, green_{}, blue_{};  // shifted into place, to be OR-ed
};

// One palette index per pixel of straight RGBA pixels, rows top to bottom.
Bytes quantizeGifFrame(std::span<const std::uint8_t> rgba, int width, int height, int colors = 256,
                       bool dither = true);

// Rewrites indices for a transparent GIF: alpha below 128 becomes index 0
// (the transparent one); opaque pixels of entry 0 (black) move to entry 1,
// which is black too, and those of entry 1 move to entry 2.
void markGifTransparency(std::span<std::uint8_t> indices, std::span<const std::uint8_t> rgba);
void markGifTransparencyRow(std::uint8_t* indices, const std::uint8_t* rgba, std::size_t count);

template <int R, int G, int B>
void GifQuantizer::quantizeRow(const std::uint8_t* pixels, int width, int y, std::uint8_t* indices) const {
  const int cellRow = (y & 3) * 4;
  if (grey_) {
    for (int x = 0; x < width; ++x, pixels += 4) {
      const double luma = 0.2126 * pixels[R] + 0.7152 * pixels[G] + 0.0722 * pixels[B];
      const double value = luma * greyTop_ / 255 + offsets_[static_cast<std::size_t>(cellRow + (x & 3))];
      const int level = static_cast<int>(roundHalfUp(value));
      indices[x] = static_cast<std::uint8_t>(level < 0 ? 0 : level > greyTop_ ? greyTop_ : level);
    }
    return;
  }
  const std::uint8_t* red = red_.data() + cellRow * 256;
  const std::uint8_t* green = green_.data() + cellRow * 256;
  const std::uint8_t* blue = blue_.data() + cellRow * 256;
  for (int x = 0; x < width; ++x, pixels += 4) {
    const int cell = (x & 3) * 256;
    indices[x] = static_cast<std::uint8_t>(red[cell + pixels[R]] | green[cell + pixels[G]] | blue[cell + pixels[B]]);
  }
}

}  // namespace corvelo
