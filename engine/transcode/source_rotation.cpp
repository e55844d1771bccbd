/*
 * Converts the angle of a stream's display matrix to a clockwise quarter turn, or 0 when the
 * matrix is absent or its angle is not finite.
 */
#include "engine/transcode/source_rotation.hpp"

extern "C" {
#include <libavutil/display.h>
}

#include <cmath>
#include <cstdint>

namespace corvelo {

int sourceRotation(const AVStream& stream) {
  const auto* matrix =
      reinterpret_cast<const std::int32_t*>(av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
  if (!matrix) return 0;
  const double counterClockwise = av_display_rotation_get(matrix);
  if (!std::isfinite(counterClockwise)) return 0;
  // The library's angle is counter-clockwise, hence the minus: 90 gives -1 quarters, which the
  // double modulo lifts to 3, so 270.
  const int quarters = static_cast<int>(std::lround(-counterClockwise / 90.0));
  return ((quarters % 4) + 4) % 4 * 90;
}

}  // namespace corvelo
