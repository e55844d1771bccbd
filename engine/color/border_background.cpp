/*
 * A breadth-first flood fill from the border inwards: two loops seed the queue with border pixels,
 * and the last loop grows it through each pixel's neighbours. One array is both queue and result,
 * so indices come back in the order they were reached, not sorted.
 */
#include "engine/color/border_background.hpp"

#include <cstddef>

namespace corvelo {

std::vector<std::uint32_t> borderBackgroundPixels(const std::uint8_t* rgba, int width, int height) {
  const std::size_t count = static_cast<std::size_t>(width) * height;
  if (count == 0) return {};
  const int kr = rgba[0], kg = rgba[1], kb = rgba[2];
  // Squared, so no root is needed: 42 off in one channel (1764) still matches, 30 off in two
  // (1800) does not.
  constexpr int kLimit = kCutoutKeyDistance * kCutoutKeyDistance;

  std::vector<std::uint8_t> examined(count, 0);
  std::vector<std::uint32_t> reached(count);  // the fill's queue, and its result
  std::size_t tail = 0;

  // Marks the pixel examined and queues it when it is background-like.
  const auto examine = [&](std::uint32_t index) {
    // Corners are offered by both border loops; without this flag they would be queued twice and
    // `reached` could overrun its `count` slots.
    if (examined[index]) return;
    examined[index] = 1;
    const std::uint8_t* p = rgba + static_cast<std::size_t>(index) * 4;
    const int dr = p[0] - kr, dg = p[1] - kg, db = p[2] - kb;
    if (dr * dr + dg * dg + db * db <= kLimit) reached[tail++] = index;
  };

  const auto w = static_cast<std::uint32_t>(width);
  const auto h = static_cast<std::uint32_t>(height);
  for (std::uint32_t x = 0; x < w; ++x) {
    examine(x);
    examine((h - 1) * w + x);
  }
  for (std::uint32_t y = 0; y < h; ++y) {
    examine(y * w);
    examine(y * w + w - 1);
  }

  for (std::size_t head = 0; head < tail; ++head) {
    const std::uint32_t index = reached[head];
    const std::uint32_t x = index % w;
    // The column tests keep a step from wrapping into another row: with w = 4, index 4 has x = 0,
    // so index 3 is not its neighbour.
    if (x > 0) examine(index - 1);
    if (x + 1 < w) examine(index + 1);
    if (index >= w) examine(index - w);
    if (index + w < count) examine(index + w);
  }
  reached.resize(tail);
  return reached;
}

}  // namespace corvelo
