// libFuzzer target for the GIF reader: any bytes are parsed into blocks and
// frames, and the first frames are decoded (LZW, de-interlacing, disposal)
// and composited onto a canvas of the screen's size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/failure.hpp"
#include "engine/gif/gif_source.hpp"
#include "engine/image/canvas.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  try {
    corvelo::GifSource source(bytes, size % 2 == 0);
    if (source.frameCount() < 1 || source.width() < 1 || source.height() < 1) __builtin_trap();
    corvelo::Canvas canvas(1, 1);
    const int frames = std::min(source.frameCount(), 6);
    for (int i = 0; i < frames; ++i) {
      const double end = source.frameEnds()[static_cast<std::size_t>(i)];
      source.drawWith(bytes, canvas, std::max(0.0, end - 0.001));
      if (canvas.width() != source.width() || canvas.height() != source.height()) __builtin_trap();
    }
    // Backward: replays from the first frame.
    source.drawWith(bytes, canvas, 0);
  } catch (const corvelo::Failure&) {
  }
  return 0;
}
