#include "engine/settings/bitrate_targets.hpp"

#include <algorithm>
#include <cmath>

#include "engine/failure.hpp"
#include "engine/math/round.hpp"
#include "engine/settings/output_geometry.hpp"
#include "engine/settings/quality.hpp"

namespace corvelo {
namespace {

constexpr double lowestVideoBitrate = 40'000;
constexpr double highestVideoBitrate = 20'000'000;

}  // namespace

std::int64_t videoBitrateFor(const SourceFacts& item, const OutputSettings& settings) {
  const std::string mode = settings.videoBitrateMode.value_or("original");
  if (mode == "custom") {
    const double bitrate = settings.videoBitrate.value_or(NAN);
    if (!std::isfinite(bitrate) || bitrate != std::floor(bitrate) || bitrate < lowestVideoBitrate ||
        bitrate > highestVideoBitrate) {
      throw Failure("Video bitrate must be between 40 and 20000 kb/s.");
    }
    return static_cast<std::int64_t>(bitrate);
  }
  if (mode != "quality" && item.videoBitrate && *item.videoBitrate >= lowestVideoBitrate &&
      *item.videoBitrate <= highestVideoBitrate) {
    return *item.videoBitrate;
  }
  const OutputGeometry geometry = outputGeometry(item, settings);
  const double q = checkedQuality(settings) / 100;
  const double target = roundHalfUp(static_cast<double>(geometry.width) * geometry.height * 30 *
                                    (0.015 + 0.22 * q * q));
  return static_cast<std::int64_t>(std::clamp(target, lowestVideoBitrate, highestVideoBitrate));
}

double audioBitrateFor(const SourceFacts& item, const OutputSettings& settings) {
  if (settings.audioBitrate) return *settings.audioBitrate;
  if (item.audioBitrate && *item.audioBitrate >= 16'000 && *item.audioBitrate <= 320'000) {
    return static_cast<double>(*item.audioBitrate);
  }
  return 128'000;
}

}  // namespace corvelo
