#pragma once
// The source picture of an item at a time: a still image, a frame of an
// animated GIF or a frame of a video.
#include <optional>

#include "engine/image/canvas.hpp"
#include "engine/image/render_item.hpp"

namespace corvelo {

// The picture at its natural size; with `targetWidth`, redrawn to that width
// and the height that keeps the item's recorded proportions (at least 1).
Canvas renderSourceFrame(const RenderItem& item, double seconds, std::optional<int> targetWidth = std::nullopt,
                         bool exactGifTiming = false);

}  // namespace corvelo
