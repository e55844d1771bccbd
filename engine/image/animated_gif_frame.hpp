#pragma once
// The frame of an animated GIF source shown at a time.
#include "engine/image/canvas.hpp"
#include "engine/image/render_item.hpp"

namespace corvelo {

// The frame shown at `seconds` on a new canvas of the GIF's size, drawn by
// the file's GIF source (one per file and timing mode, kept between calls).
// With `exactTiming` the stored delays are used as they are; otherwise
// delays under 2 hundredths count as 0.1 s. Fails with the GIF reader's
// sentences.
Canvas renderAnimatedGifFrame(const RenderItem& item, double seconds, bool exactTiming);

}  // namespace corvelo
