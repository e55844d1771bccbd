#pragma once
// The enhance edit's tone curve: darker tones lifted, black and white kept.
#include <cstdint>

#include "engine/image/canvas.hpp"

namespace corvelo {

// round((f + 0.28 × f × (1 − f)²) × 255) for f = level ÷ 255; the largest
// lift, about 11 levels, is at a third of the range.
std::uint8_t enhancedLevel(std::uint8_t level);

// Applies the curve to R, G and B of every pixel; alpha stays.
void enhanceTones(Canvas& canvas);

}  // namespace corvelo
