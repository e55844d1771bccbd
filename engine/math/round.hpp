#pragma once
// Rounding as the engine's formulas use it: to the nearest integer, with
// halves going upwards (2.5 → 3, −2.5 → −2).
#include <cmath>

namespace corvelo {

// Non-finite values come back unchanged, so callers can still refuse them.
// x − floor(x) is exact for every double where the comparison matters, which
// keeps 0.49999999999999994 at 0 and 2^52 + 1 at itself (floor(x + 0.5)
// gets both wrong).
inline double roundHalfUp(double x) {
  if (!std::isfinite(x)) return x;
  const double below = std::floor(x);
  return x - below >= 0.5 ? below + 1 : below;
}

}  // namespace corvelo
