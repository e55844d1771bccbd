#pragma once
// Colour from 8-bit 4:4:4 planes: opaque BGRA, byte for byte what swscale
// gives when it converts such planes at the same size with full chroma and
// accurate rounding. swscale does that one pixel at a time in plain C; this
// works on many pixels at once.
#include <cstdint>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace corvelo {

class YuvToBgra {
 public:
  // The converter for planes in `space` (unspecified: swscale's default
  // matrix) and `range`.
  YuvToBgra(AVColorSpace space, AVColorRange range);

  // One row of `width` pixels: Y, U and V bytes in, B, G, R, 255 out.
  void convertRow(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, std::uint8_t* bgra,
                  int width) const;

  struct Coefficients {
    std::int32_t yOffset, yScale, vToR, vToG, uToG, uToB;
  };

 private:
  Coefficients c_;
};

}  // namespace corvelo
