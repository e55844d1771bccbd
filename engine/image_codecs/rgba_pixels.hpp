#pragma once
// Pictures as the image codec worker takes and gives them: plain rows of
// straight RGBA (or BGRA) bytes.
#include <cstdint>

#include "engine/bytes.hpp"

namespace corvelo {

// Straight (not premultiplied) pixels handed to an encoder: `height` rows of
// `width` pixels, 4 bytes each in R, G, B, A order, or B, G, R, A with `bgra`;
// rows start `stride` bytes apart.
struct PixelRows {
  const std::uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  bool bgra = false;
  bool opaque = false;  // every alpha byte is 255: the encoder may leave alpha out
};

struct RgbaPixels {
  int width = 0;
  int height = 0;
  Bytes pixels;  // width × height × 4 bytes, straight RGBA, rows top to bottom
};

}  // namespace corvelo
