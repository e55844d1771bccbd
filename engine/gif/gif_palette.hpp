#pragma once
// The fixed palettes of GIF outputs: a grey ramp for 2 and 4 colours, an RGB
// cube with the index bits split between red, green and blue otherwise.
#include <cstdint>
#include <vector>

namespace corvelo {

// How the bits of a palette index are shared out, red in the high bits.
// A grey ramp (2 or 4 colours) uses none of them.
struct GifPaletteBits {
  int red = 0;
  int green = 0;
  int blue = 0;
  bool grey() const { return red == 0; }
};

// `colors` as a palette size: one of 2, 4, 8, …, 256, else fails with
// "Choose 2, 4, 8, 16, 32, 64, 128 or 256 GIF colors.".
int checkedGifColors(double colors);

// log2 of a checked palette size.
int gifColorBits(int colors);

GifPaletteBits gifPaletteBits(int colors);

// The palette as 0xRRGGBB values. A transparent palette needs at least 4
// colours ("Transparent GIFs require at least 4 colors.") and has black in
// entry 1 as well as entry 0, which becomes the transparent index.
std::vector<std::uint32_t> gifPalette(int colors = 256, bool transparent = false);

}  // namespace corvelo
