#pragma once
// Small pictures for the image tests: canvases of known colours, and pixel
// read-back as straight RGBA.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <ostream>

#include "engine/image/canvas.hpp"

namespace corvelo::test {

struct Rgba {
  int r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba&) const = default;
};

// The colours the tests draw with.
inline constexpr Rgba kRed{255, 0, 0, 255};
inline constexpr Rgba kGreen{0, 255, 0, 255};
inline constexpr Rgba kBlue{0, 0, 255, 255};
inline constexpr Rgba kWhite{255, 255, 255, 255};
inline constexpr Rgba kBlack{0, 0, 0, 255};
inline constexpr Rgba kClear{0, 0, 0, 0};

inline std::ostream& operator<<(std::ostream& out, const Rgba& c) {
  return out << "rgba(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// Within `tolerance` per channel: lossy codecs and smoothing move colours a little.
inline bool near(const Rgba& x, const Rgba& y, int tolerance) {
  return std::abs(x.r - y.r) <= tolerance && std::abs(x.g - y.g) <= tolerance && std::abs(x.b - y.b) <= tolerance &&
         std::abs(x.a - y.a) <= tolerance;
}

inline Rgba pixelAt(const Canvas& canvas, int x, int y) {
  Bytes row(static_cast<std::size_t>(canvas.width()) * 4);
  canvas.readRgbaRow(y, row.data());
  const std::uint8_t* p = row.data() + static_cast<std::size_t>(x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

inline Rgba pixelAt(const Bytes& rgba, int width, int x, int y) {
  const std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// A canvas of one straight colour.
inline Canvas solidCanvas(int width, int height, Rgba colour) {
  Canvas canvas(width, height);
  Bytes rgba(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = static_cast<std::uint8_t>(colour.r);
    rgba[i + 1] = static_cast<std::uint8_t>(colour.g);
    rgba[i + 2] = static_cast<std::uint8_t>(colour.b);
    rgba[i + 3] = static_cast<std::uint8_t>(colour.a);
  }
  canvas.writeRgba(rgba);
  return canvas;
}

// A canvas split into a left and a right half of two colours.
inline Canvas halvesCanvas(int width, int height, Rgba left, Rgba right) {
  Canvas canvas(width, height);
  Bytes rgba(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgba& c = x < width / 2 ? left : right;
      std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
      p[0] = static_cast<std::uint8_t>(c.r);
      p[1] = static_cast<std::uint8_t>(c.g);
      p[2] = static_cast<std::uint8_t>(c.b);
      p[3] = static_cast<std::uint8_t>(c.a);
    }
  }
  canvas.writeRgba(rgba);
  return canvas;
}

}  // namespace corvelo::test
