/*
 * Works out the shown size in two steps, stretching the width by the pixel aspect ratio and then
 * swapping the sides for an odd number of quarter turns. The overload for a demuxed track gathers
 * the ratio and the display matrix from libavformat and passes them to the first one.
 */
#include "engine/probe/display_size.hpp"

#include <cmath>
#include <utility>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include "engine/math/round.hpp"

namespace corvelo {

DisplaySize displaySizeOf(int width, int height, int aspectNum, int aspectDen, const std::int32_t* matrix) {
  DisplaySize size{width, height};
  // The ratio belongs to the coded width, so this must come before the swap: 1920x1080 at 4:3
  // becomes 2560x1080, and 1080x2560 once turned by 90 degrees.
  if (aspectNum > 0 && aspectDen > 0 && aspectNum != aspectDen) {
    // Stretch the width, as players do.
    size.width = static_cast<int>(roundHalfUp(static_cast<double>(width) * aspectNum / aspectDen));
  }
  if (matrix) {
    const double degrees = av_display_rotation_get(matrix);
    // The angle is NaN for a matrix that cannot be inverted; such a track stays unturned.
    if (std::isfinite(degrees)) {
      const long quarterTurns = std::lround(degrees / 90.0);
      // The remainder of a negative odd number is -1, so the test is against 0: -270 degrees gives
      // -3 quarter turns and still swaps.
      if (quarterTurns % 2 != 0) std::swap(size.width, size.height);
    }
  }
  return size;
}

DisplaySize displaySizeOf(AVFormatContext* format, AVStream* stream) {
  const AVRational aspect = av_guess_sample_aspect_ratio(format, stream, nullptr);
  size_t matrixSize = 0;
  const auto* matrix = reinterpret_cast<const std::int32_t*>(
      av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &matrixSize));
  // A matrix with fewer than nine values would be read past its end, so it counts as absent.
  if (matrixSize < 9 * sizeof(std::int32_t)) matrix = nullptr;
  return displaySizeOf(stream->codecpar->width, stream->codecpar->height, aspect.num, aspect.den, matrix);
}

}  // namespace corvelo
