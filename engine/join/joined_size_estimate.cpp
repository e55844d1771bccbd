// The size a joined output is expected to have, from its canvas, length and
// whether it carries sound; shown before the join runs.
#include <cmath>

#include "engine/join/join_media.hpp"
#include "engine/math/round.hpp"
#include "engine/settings/gif_timing.hpp"

namespace corvelo {

std::int64_t joinedSizeEstimate(const SourceFacts& joined, const OutputSettings& settings) {
  const double W = joined.width;
  const double H = joined.height;
  if (settings.format == OutputFormat::gif) {
    const double frames = std::ceil(joined.duration * gifFrameRate(settings));
    return static_cast<std::int64_t>(roundHalfUp(W * H * frames * 0.32)) + 1024;
  }
  const bool wav = settings.format == OutputFormat::wav;
  const double audioRate = joined.audio ? (wav ? 1536000.0 : 128000.0) : 0.0;
  const double videoRate =
      isVideoFormat(settings.format) ? static_cast<double>(defaultJoinBitrate(joined.width, joined.height)) : 0.0;
  return static_cast<std::int64_t>(roundHalfUp((videoRate + audioRate) * joined.duration / 8)) + (wav ? 44 : 1024);
}

}  // namespace corvelo
