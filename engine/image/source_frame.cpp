#include "engine/image/source_frame.hpp"

#include <algorithm>

#include "engine/image/animated_gif_frame.hpp"
#include "engine/image/create_canvas.hpp"
#include "engine/image/still_image_decode.hpp"
#include "engine/image/video_frame.hpp"
#include "engine/math/round.hpp"

namespace corvelo {
namespace {

Canvas naturalFrame(const RenderItem& item, double seconds, bool exactGifTiming) {
  if (isStillImage(item.facts)) return loadImage(item.file);
  if (item.facts.inputFormat == "GIF") return renderAnimatedGifFrame(item, seconds, exactGifTiming);
  return renderVideoFrame(item.file.bytes, seconds, item.facts.duration);
}

}  // namespace

Canvas renderSourceFrame(const RenderItem& item, double seconds, std::optional<int> targetWidth, bool exactGifTiming) {
  Canvas frame = naturalFrame(item, seconds, exactGifTiming);
  if (!targetWidth) return frame;
  const double height = roundHalfUp(*targetWidth * static_cast<double>(item.facts.height) /
                                    std::max(1, item.facts.width));
  return createCanvas(frame, *targetWidth, static_cast<int>(std::max(1.0, height)));
}

}  // namespace corvelo
