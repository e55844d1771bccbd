/*
 * Picks the decoder by the item's facts, still image first, then GIF, then video, and brings the
 * picture to a wanted size. Only the still and video branches receive the size, and either may
 * return another one, so renderSourceFrame compares before it redraws, while
 * renderSourceFrameToDraw leaves scaling to its caller.
 */
#include "engine/image/source_frame.hpp"

#include <algorithm>

#include "engine/image/animated_gif_frame.hpp"
#include "engine/image/create_canvas.hpp"
#include "engine/image_codecs/still_image_decode.hpp"
#include "engine/math/round.hpp"

namespace corvelo {
namespace {

// A video frame at `size` when it shrinks to it; anything else at its natural size.
Canvas naturalFrame(const RenderItem& item, double seconds, bool exactGifTiming,
                    std::optional<FrameSize> size = std::nullopt) {
  if (isStillImage(item.facts)) return std::move(decodeStillImage(&item.file, item.file, size).picture);
  if (item.facts.inputFormat == "GIF") return renderAnimatedGifFrame(item, seconds, exactGifTiming);
  return renderVideoFrame(item.file.bytes, seconds, item.facts.duration, size);
}

}  // namespace

Canvas renderSourceFrame(const RenderItem& item, double seconds, std::optional<int> targetWidth, bool exactGifTiming) {
  if (!targetWidth) return naturalFrame(item, seconds, exactGifTiming);
  // A 1920 × 1080 item at width 100 gives 56.25, so 56 rows; the lower bound of 1 keeps a recorded
  // width of 0 from dividing by zero.
  const double height = roundHalfUp(*targetWidth * static_cast<double>(item.facts.height) /
                                    std::max(1, item.facts.width));
  const FrameSize size{*targetWidth, static_cast<int>(std::max(1.0, height))};
  Canvas frame = naturalFrame(item, seconds, exactGifTiming, size);
  if (frame.width() == size.width && frame.height() == size.height) return frame;
  return createCanvas(frame, size.width, size.height);
}

Canvas renderSourceFrameToDraw(const RenderItem& item, double seconds, FrameSize size) {
  return naturalFrame(item, seconds, false, size);
}

}  // namespace corvelo
