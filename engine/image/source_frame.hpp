#pragma once
// The source picture of an item at a time: a still image, a frame of an
// animated GIF or a frame of a video.
#include <optional>

#include "engine/image/canvas.hpp"
#include "engine/image/render_item.hpp"
#include "engine/image/video_frame.hpp"

namespace corvelo {

// The picture at its natural size; with `targetWidth`, redrawn to that width
// and the height that keeps the item's recorded proportions (at least 1).
Canvas renderSourceFrame(const RenderItem& item, double seconds, std::optional<int> targetWidth = std::nullopt,
                         bool exactGifTiming = false);

// The picture for drawing at `size`: a video frame comes at that size when
// renderVideoFrame can shrink it to it in one pass. Still images, animated
// GIF frames and video frames that would need enlarging come at their
// natural size, for the caller to scale.
Canvas renderSourceFrameToDraw(const RenderItem& item, double seconds, FrameSize size);

}  // namespace corvelo
