#pragma once
// The bounds of a GIF output and of a GIF source. Combining and estimation
// apply the output bounds too.
#include <cstdint>

namespace corvelo {

struct GifLimits {
  static constexpr double seconds = 15;
  static constexpr int width = 640;
  static constexpr int height = 960;
  static constexpr int frames = 300;
  static constexpr std::int64_t bytes = 30'000'000;
};

// What a GIF source may hold before decoding it is refused.
struct GifSourceLimits {
  static constexpr std::int64_t pixels = 4'000'000;  // logical screen area
  static constexpr int frames = 600;
  static constexpr std::int64_t framePixels = 160'000'000;  // all frame areas together
};

}  // namespace corvelo
