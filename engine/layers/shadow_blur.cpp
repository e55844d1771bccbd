/*
 * Approximates a Gaussian blur of an alpha surface by repeated running averages, written back in
 * place. Each of three rounds filters all rows and then all columns with the same one-dimensional
 * pass, which shares one scratch line to avoid an allocation per line.
 */
#include "engine/layers/shadow_blur.hpp"

#include <cmath>
#include <cstdint>
#include <vector>

namespace corvelo {
namespace {

// One box pass of radius r over `count` values `step` apart, edges clamped
// to zero (outside the surface nothing casts a shadow).
void boxPass(std::uint8_t* data, int count, std::ptrdiff_t step, int r, std::vector<std::uint8_t>& line) {
  // The results overwrite `data`, while the running sum still needs the original values, hence the
  // copy.
  line.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) line[i] = data[i * step];
  const int size = 2 * r + 1;
  int sum = 0;
  // The window of the first value reaches from 0 to r; places before the start count as zero.
  for (int i = 0; i <= r && i < count; ++i) sum += line[i];
  for (int i = 0; i < count; ++i) {
    // Adding half the size rounds to nearest: for r = 1 a sum of 5 gives (5 + 1) / 3 = 2.
    data[i * step] = static_cast<std::uint8_t>((sum + size / 2) / size);
    const int enter = i + r + 1;
    const int leave = i - r;
    if (enter < count) sum += line[enter];
    if (leave >= 0) sum -= line[leave];
  }
}

}  // namespace

void blurAlphaSurface(cairo_surface_t* surface, double blur) {
  const double sigma = blur / 2;
  // A blur of 4 gives sigma 2, a box of floor(3.76 + 0.5) = 4 and r = 2, so each pass averages 5
  // values.
  const int box = static_cast<int>(std::floor(sigma * 3 * std::sqrt(2 * M_PI) / 4 + 0.5));
  // A smaller box would have radius 0 and change nothing.
  if (box < 2) return;
  const int r = box / 2;
  // Cairo requires a flush before its pixels are touched directly and a dirty mark afterwards.
  cairo_surface_flush(surface);
  std::uint8_t* data = cairo_image_surface_get_data(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  std::vector<std::uint8_t> line;
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < height; ++y) boxPass(data + static_cast<std::ptrdiff_t>(y) * stride, width, 1, r, line);
    for (int x = 0; x < width; ++x) boxPass(data + x, height, stride, r, line);
  }
  cairo_surface_mark_dirty(surface);
}

}  // namespace corvelo
