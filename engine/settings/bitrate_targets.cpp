/*
 * Picks a target bitrate by falling through sources in order: the user's choice, the measured rate
 * of the source, then a computed or fixed value. Only a custom video rate is refused when out of
 * range; an unusable measured rate is skipped.
 */
#include "engine/settings/bitrate_targets.hpp"

#include <algorithm>
#include <cmath>

#include "engine/failure.hpp"
#include "engine/math/round.hpp"
#include "engine/settings/output_geometry.hpp"
#include "engine/settings/quality.hpp"

namespace corvelo {
std::int64_t videoBitrateFor(const SourceFacts& item, const OutputSettings& settings) {
  const std::string mode = settings.videoBitrateMode.value_or("original");
  if (mode == "custom") {
    // A missing value becomes NAN, which fails the isfinite test and so gets the same refusal as a
    // bad number.
    const double bitrate = settings.videoBitrate.value_or(NAN);
    if (!std::isfinite(bitrate) || bitrate != std::floor(bitrate) || bitrate < kLowestVideoBitrate ||
        bitrate > kHighestVideoBitrate) {
      throw Failure("Video bitrate must be between 40 and 20000 kb/s.");
    }
    return static_cast<std::int64_t>(bitrate);
  }
  if (mode != "quality" && item.videoBitrate && *item.videoBitrate >= kLowestVideoBitrate &&
      *item.videoBitrate <= kHighestVideoBitrate) {
    return *item.videoBitrate;
  }
  const OutputGeometry geometry = outputGeometry(item, settings);
  const double q = checkedQuality(settings) / 100;
  // At 1280 × 720 and quality 75 this is 27648000 × (0.015 + 0.22 × 0.5625) = 3836160.
  const double target = roundHalfUp(static_cast<double>(geometry.width) * geometry.height * 30 *
                                    (0.015 + 0.22 * q * q));
  return static_cast<std::int64_t>(std::clamp(target, kLowestVideoBitrate, kHighestVideoBitrate));
}

double audioBitrateFor(const SourceFacts& item, const OutputSettings& settings) {
  if (settings.audioBitrate) return *settings.audioBitrate;
  if (item.audioBitrate && *item.audioBitrate >= kLowestAudioBitrate && *item.audioBitrate <= kHighestAudioBitrate) {
    return static_cast<double>(*item.audioBitrate);
  }
  return 128'000;
}

}  // namespace corvelo
