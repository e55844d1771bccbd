/*
 * Validates the GIF timing settings, which arrive as doubles, and turns them into integers or
 * throws a Failure with the message to show.
 */
#include "engine/settings/gif_timing.hpp"

#include <cmath>

#include "engine/failure.hpp"

namespace corvelo {
namespace {

// 12.5 fails because its floor is 12; NaN and infinities fail the finite test.
bool isWholeBetween(double value, double lowest, double highest) {
  return std::isfinite(value) && value == std::floor(value) && value >= lowest && value <= highest;
}

}  // namespace

int gifFrameRate(const OutputSettings& settings) {
  if (!isWholeBetween(settings.gifFps, 1, 30)) {
    throw Failure("GIF frame rate must be an integer from 1 to 30.");
  }
  return static_cast<int>(settings.gifFps);
}

std::optional<int> gifLoopCount(const OutputSettings& settings) {
  // gifRepeat is not looked at for "forever" or "once".
  if (settings.gifLoop == "forever") return 0;
  if (settings.gifLoop == "once") return std::nullopt;
  if (settings.gifLoop == "repeat" && isWholeBetween(settings.gifRepeat, 1, 100)) {
    return static_cast<int>(settings.gifRepeat);
  }
  throw Failure("GIF repeat count must be 1–100.");
}

}  // namespace corvelo
