/*
 * Refuses bad sizes by throwing, then builds a canvas and draws a picture stretched over all of
 * it.
 */
#include "engine/image/create_canvas.hpp"

#include <cmath>

#include "engine/failure.hpp"
#include "engine/image/picture_limits.hpp"

namespace corvelo {

void checkCanvasSize(double width, double height) {
  const auto fine = [](double side) {
    // NaN and infinities fail here, fractions at the floor comparison.
    return std::isfinite(side) && side == std::floor(side) && side >= 1 && side <= kCanvasSideLimit;
  };
  if (!fine(width) || !fine(height) || width * height > static_cast<double>(kCanvasAreaLimit)) {
    throw Failure("Image dimensions must fit within 16,384px per side and 64 megapixels.");
  }
}

Canvas createCanvas(const Canvas& picture, int width, int height, bool white) {
  // Must come before the canvas is allocated; the white fill must precede the drawing, which it
  // would otherwise hide.
  checkCanvasSize(width, height);
  Canvas canvas(width, height);
  if (white) canvas.fill(Rgb{255, 255, 255});
  canvas.drawPicture(picture, 0, 0, width, height);
  return canvas;
}

}  // namespace corvelo
