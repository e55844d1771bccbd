/*
 * Splits a trim into frames with whole-hundredth delays, rounding the frame edges rather than the
 * delays so that errors do not pile up.
 */
#include "engine/gif/gif_frame_timing.hpp"

#include <algorithm>
#include <cmath>

#include "engine/math/round.hpp"

namespace corvelo {

int gifFrameCount(double duration, int fps) {
  // The small subtraction keeps floating-point excess, such as 3.000000001, from adding a fourth
  // frame.
  return static_cast<int>(std::max(1.0, std::ceil(duration * fps - 0.00000001)));
}

int gifFrameDelay(int k, double duration, int fps) {
  // At 15 fps the edges 6.67, 13.33 and 20 round to 7, 13 and 20: delays 7, 6 and 7.
  const double end = roundHalfUp(std::min(duration, static_cast<double>(k + 1) / fps) * 100);
  const double start = roundHalfUp(static_cast<double>(k) / fps * 100);
  return static_cast<int>(std::max(1.0, end - start));
}

}  // namespace corvelo
