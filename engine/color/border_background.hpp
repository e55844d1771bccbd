#pragma once
// The background of a picture as the cutout sees it: the pixels near the
// top-left colour that are connected to the picture's border.
#include <cstdint>
#include <vector>

namespace corvelo {

// Largest RGB distance from the top-left colour that still counts as background.
inline constexpr int kCutoutKeyDistance = 42;

// Indices (y × width + x) of the pixels reached by a four-way flood fill
// from every background-like border pixel, over pixels whose RGB lies within
// kCutoutKeyDistance of the top-left pixel's (alpha is not looked at).
// `rgba` is width × height straight RGBA pixels. Each pixel is examined at
// most once; memory is one flag and one 32-bit index per pixel.
std::vector<std::uint32_t> borderBackgroundPixels(const std::uint8_t* rgba, int width, int height);

}  // namespace corvelo
