#pragma once
// Whether a trim fits into one GIF: at most 15 seconds and 300 frames at
// the chosen frame rate. The preview refuses what does not fit, and the
// export button waits until it does.
#include "engine/settings/output_settings.hpp"

namespace corvelo {

bool gifTrimFits(double seconds, int framesPerSecond);

// A GIF output whose trim does not fit; false for every other format and
// for a frame rate that is refused on its own.
bool gifTrimTooLong(const OutputSettings& settings);

}  // namespace corvelo
