// One still image or animated GIF turned into a video clip: a join of that
// one item on a canvas of its output size.
#include "engine/failure.hpp"
#include "engine/join/join_media.hpp"

namespace corvelo {

ConversionResult encodeVisualClip(const ConversionSource& item, const OutputSettings& settings,
                                  const ProgressCallback& onProgress, const CancelToken& signal) {
  if (settings.format != OutputFormat::mp4 && settings.format != OutputFormat::webm) {
    throw Failure("Choose MP4 or WebM output.");
  }
  JoinOptions options;
  options.single = true;
  options.frame = outputGeometry(item.facts, settings);
  if (settings.outputBackground) options.background = settings.outputBackground->color;
  return joinMedia({JoinItem{item, settings}}, std::string(formatKey(settings.format)), onProgress, signal,
                   kJoinByteBudget, kJoinLongestSide, 1, options);
}

}  // namespace corvelo
