#pragma once
// A visual layer drawn once for a frame size: its pixels on a canvas of
// their own and where that canvas goes on the frame. Frames that show the
// same thing reuse it, so a caption costs one blend per frame.
#include <optional>
#include <string_view>

#include "engine/image/canvas.hpp"
#include "engine/layers/layer.hpp"

namespace corvelo {

struct LayerSprite {
  std::optional<Canvas> pixels;  // absent: nothing to draw on this frame size
  int x = 0;
  int y = 0;
};

// `text` (lines split at LF) in the layer's size, colour, shadow and
// outline, placed by its anchor or its manual centre on a W × H frame.
LayerSprite textSprite(const Layer& layer, std::string_view text, int W, int H);

// The picture at the layer's width and placement on a W × H frame.
LayerSprite pictureSprite(const Layer& layer, const Canvas& picture, int W, int H);

// Blends the sprite over the canvas with the layer's opacity.
void drawSprite(Canvas& canvas, const LayerSprite& sprite, double opacity);

}  // namespace corvelo
