#pragma once
// The size at which a video track is shown: its coded size stretched by its
// pixel aspect ratio and turned by its rotation.
#include <cstdint>

struct AVFormatContext;
struct AVStream;

namespace corvelo {

struct DisplaySize {
  int width = 0;
  int height = 0;
};

// `matrix` is the track's display matrix (nine 32-bit values), when it has one.
// A pixel aspect ratio that is not positive counts as square.
DisplaySize displaySizeOf(int width, int height, int aspectNum, int aspectDen, const std::int32_t* matrix);

// The same for a demuxed track.
DisplaySize displaySizeOf(AVFormatContext* format, AVStream* stream);

}  // namespace corvelo
