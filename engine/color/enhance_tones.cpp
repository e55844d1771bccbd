/*
 * Runs colours through a fixed curve held in a 256-entry table, which is built on first use and
 * then shared. A canvas is handled row by row: read as RGBA, mapped, premultiplied and stored.
 */
#include "engine/color/enhance_tones.hpp"

#include <array>

#include "engine/image/pixel_rows.hpp"
#include "engine/math/round.hpp"

namespace corvelo {
namespace {

std::array<std::uint8_t, 256> curveTable() {
  std::array<std::uint8_t, 256> table{};
  for (int level = 0; level < 256; ++level) {
    const double f = level / 255.0;
    // Level 85 has f = 1/3: 1/3 + 0.28 × 1/3 × 4/9 ≈ 0.3748, times 255 ≈ 95.6, stored as 96. At f
    // = 0 and f = 1 the added term vanishes.
    const double lifted = (f + 0.28 * f * (1 - f) * (1 - f)) * 255;
    table[level] = static_cast<std::uint8_t>(roundHalfUp(lifted));
  }
  return table;
}

const std::array<std::uint8_t, 256>& curve() {
  static const std::array<std::uint8_t, 256> table = curveTable();
  return table;
}

}  // namespace

std::uint8_t enhancedLevel(std::uint8_t level) { return curve()[level]; }

void enhanceTones(Canvas& canvas) {
  const auto& table = curve();
  Bytes rgba(static_cast<std::size_t>(canvas.width()) * 4);
  for (int y = 0; y < canvas.height(); ++y) {
    canvas.readRgbaRow(y, rgba.data());
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
      rgba[i] = table[rgba[i]];
      rgba[i + 1] = table[rgba[i + 1]];
      rgba[i + 2] = table[rgba[i + 2]];
    }
    premultiplyRow(rgba.data(), canvas.row(y), canvas.width());
  }
  canvas.markDirty();
}

}  // namespace corvelo
