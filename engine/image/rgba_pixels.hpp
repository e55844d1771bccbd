#pragma once
// A decoded picture as plain straight RGBA bytes, as the image codec worker
// hands it back.
#include "engine/bytes.hpp"

namespace corvelo {

struct RgbaPixels {
  int width = 0;
  int height = 0;
  Bytes pixels;  // width × height × 4 bytes, straight RGBA, rows top to bottom
};

}  // namespace corvelo
