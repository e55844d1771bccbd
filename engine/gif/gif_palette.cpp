/*
 * Builds the fixed palettes by reading each index as packed channel levels and scaling every level
 * to 0–255, or as one grey level for the smallest sizes. The size is checked first, since the bit
 * split relies on a power of two.
 */
#include "engine/gif/gif_palette.hpp"

#include "engine/failure.hpp"
#include "engine/math/round.hpp"

namespace corvelo {
namespace {

std::uint32_t scaledLevel(int level, int bits) {
  return static_cast<std::uint32_t>(roundHalfUp(level * 255.0 / ((1 << bits) - 1)));
}

}  // namespace

int checkedGifColors(double colors) {
  for (int n = 2; n <= 256; n *= 2) {
    // Comparing as doubles refuses fractions such as 16.5 instead of truncating them.
    if (colors == n) return n;
  }
  throw Failure("Choose 2, 4, 8, 16, 32, 64, 128 or 256 GIF colors.");
}

int gifColorBits(int colors) {
  int bits = 0;
  while ((1 << bits) < colors) ++bits;
  return bits;
}

GifPaletteBits gifPaletteBits(int colors) {
  const int b = gifColorBits(colors);
  if (colors <= 4) return {};
  // The shares add up to b, with spare bits going to red, then green: 8 bits split 3, 3, 2 and 4
  // bits split 2, 1, 1.
  return {(b + 2) / 3, (b + 1) / 3, b / 3};
}

std::vector<std::uint32_t> gifPalette(int colors, bool transparent) {
  const int n = checkedGifColors(colors);
  if (transparent && n < 4) throw Failure("Transparent GIFs require at least 4 colors.");
  std::vector<std::uint32_t> palette(static_cast<std::size_t>(n));
  const GifPaletteBits bits = gifPaletteBits(n);
  for (int i = 0; i < n; ++i) {
    if (bits.grey()) {
      const auto grey = static_cast<std::uint32_t>(roundHalfUp(i * 255.0 / (n - 1)));
      palette[static_cast<std::size_t>(i)] = grey << 16 | grey << 8 | grey;
      continue;
    }
    const int red = i >> (bits.green + bits.blue);
    const int green = (i >> bits.blue) & ((1 << bits.green) - 1);
    const int blue = i & ((1 << bits.blue) - 1);
    palette[static_cast<std::size_t>(i)] =
        scaledLevel(red, bits.red) << 16 | scaledLevel(green, bits.green) << 8 | scaledLevel(blue, bits.blue);
  }
  // Opaque black needs an entry of its own, because index 0 will mean transparent.
  if (transparent) palette[1] = 0;
  return palette;
}

}  // namespace corvelo
