/*
 * Decides whether a trim fits one GIF, by its length and by its frame count.
 */
#include "engine/gif/gif_trim_fits.hpp"

#include <cmath>

#include "engine/gif/gif_limits.hpp"
#include "engine/settings/gif_timing.hpp"

namespace corvelo {

// The 1e-8 absorbs rounding in end minus start. A part frame counts as whole: 12.01 s at 25 per
// second is 300.25, so 301 frames, one too many.
bool gifTrimFits(double seconds, int framesPerSecond) {
  return seconds <= GifLimits::seconds + 1e-8 && std::ceil(seconds * framesPerSecond) <= GifLimits::frames;
}

bool gifTrimTooLong(const OutputSettings& settings) {
  if (settings.format != OutputFormat::gif) return false;
  try {
    return !gifTrimFits(settings.end - settings.start, gifFrameRate(settings));
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace corvelo
