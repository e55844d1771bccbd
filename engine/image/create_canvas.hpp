#pragma once
// Making a canvas of a checked size with a picture scaled into it.
#include "engine/image/canvas.hpp"

namespace corvelo {

// A width × height canvas (each from 1 to 16,384, at most 64,000,000 pixels,
// else "Image dimensions must fit within 16,384px per side and 64
// megapixels."), first filled with opaque white when `white` is set, with
// `picture` drawn scaled to cover it exactly.
Canvas createCanvas(const Canvas& picture, int width, int height, bool white = false);

// The same size check on its own; the sizes may be any number.
void checkCanvasSize(double width, double height);

}  // namespace corvelo
