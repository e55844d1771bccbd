#pragma once
// The quality setting and the factor the image encoders receive from it.
#include "engine/settings/output_settings.hpp"

namespace corvelo {

// `quality`, which must be finite and from 1 to 100 (fractions are fine),
// else "Quality must be between 1 and 100.".
double checkedQuality(const OutputSettings& settings);

// A factor 0–1 for the image encoders: quality ÷ 100 for "webp" and "avif",
// 0.2 + 0.008 × quality for the others ("png" ignores it).
double imageEncoderQuality(const OutputSettings& settings);

}  // namespace corvelo
