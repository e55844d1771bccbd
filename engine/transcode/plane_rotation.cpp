#include "engine/transcode/plane_rotation.hpp"

#include <algorithm>
#include <cstddef>

namespace corvelo {
namespace {

// Quarter turns walk the source in square tiles so that both the rows read
// and the columns written stay in cache.
constexpr int kTile = 32;

}  // namespace

void rotatePlane(const std::uint8_t* source, int sourceStride, int sourceWidth, int sourceHeight,
                 std::uint8_t* destination, int destinationStride, int clockwiseDegrees) {
  const auto at = [](auto* base, int stride, int x, int y) {
    return base + static_cast<std::ptrdiff_t>(y) * stride + x;
  };
  if (clockwiseDegrees == 180) {
    for (int y = 0; y < sourceHeight; ++y) {
      const std::uint8_t* in = at(source, sourceStride, 0, y);
      std::uint8_t* out = at(destination, destinationStride, sourceWidth - 1, sourceHeight - 1 - y);
      for (int x = 0; x < sourceWidth; ++x) *(out - x) = in[x];
    }
    return;
  }
  const bool clockwise = clockwiseDegrees == 90;
  for (int tileY = 0; tileY < sourceHeight; tileY += kTile) {
    const int endY = std::min(tileY + kTile, sourceHeight);
    for (int tileX = 0; tileX < sourceWidth; tileX += kTile) {
      const int endX = std::min(tileX + kTile, sourceWidth);
      for (int y = tileY; y < endY; ++y) {
        const std::uint8_t* in = at(source, sourceStride, 0, y);
        for (int x = tileX; x < endX; ++x) {
          // 90: (x, y) → (H − 1 − y, x); 270: (x, y) → (y, W − 1 − x)
          if (clockwise) {
            *at(destination, destinationStride, sourceHeight - 1 - y, x) = in[x];
          } else {
            *at(destination, destinationStride, y, sourceWidth - 1 - x) = in[x];
          }
        }
      }
    }
  }
}

}  // namespace corvelo
