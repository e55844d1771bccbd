#pragma once
// Frame rate and looping of a GIF output.
#include <optional>

#include "engine/settings/output_settings.hpp"

namespace corvelo {

// `gifFps`, which must be a whole number from 1 to 30, else "GIF frame rate
// must be an integer from 1 to 30.".
int gifFrameRate(const OutputSettings& settings);

// The loop count written into the file: 0 loops forever, 1–100 repeats after
// the first play, nothing means play once (no loop instruction at all).
// Fails with "GIF repeat count must be 1–100." for an unknown `gifLoop` or a
// repeat count that is not a whole number from 1 to 100.
std::optional<int> gifLoopCount(const OutputSettings& settings);

}  // namespace corvelo
