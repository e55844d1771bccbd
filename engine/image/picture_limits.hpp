#pragma once
// The size limits of canvases and still pictures.
#include <cstdint>

#include "engine/failure.hpp"

namespace corvelo {

inline constexpr int kCanvasSideLimit = 16384;
inline constexpr std::int64_t kCanvasAreaLimit = 64'000'000;

// Whether a picture of this size may be held at all.
inline bool fitsCanvasLimits(std::int64_t width, std::int64_t height) {
  return width <= kCanvasSideLimit && height <= kCanvasSideLimit && width * height <= kCanvasAreaLimit;
}

// The failure of a picture too large to hold, told apart so that no other
// decoder is tried for it.
class PictureTooLarge : public Failure {
 public:
  using Failure::Failure;
};

// Fails (PictureTooLarge) with "This image is {width} × {height} pixels. Choose a photo up to
// 64 megapixels and 16,384 pixels per side." when the picture is too large.
void checkPhotoSize(std::int64_t width, std::int64_t height);

}  // namespace corvelo
