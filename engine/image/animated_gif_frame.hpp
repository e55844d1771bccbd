#pragma once
// The frame of an animated GIF source shown at a time. GIF reading comes
// with the GIF source reader; until then this refuses plainly.
#include "engine/image/canvas.hpp"
#include "engine/image/render_item.hpp"

namespace corvelo {

// The frame shown at `seconds` on a canvas of the GIF's size; with
// `exactTiming` the stored delays are used as they are. Fails with "Animated
// GIF frames are not available yet." for now.
Canvas renderAnimatedGifFrame(const RenderItem& item, double seconds, bool exactTiming);

}  // namespace corvelo
