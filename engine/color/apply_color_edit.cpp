/*
 * Applies a colour edit to a canvas row by row. The settings overload parses and checks the
 * record, then hands the resulting match to the overload that does the work. There a row is read
 * as straight RGBA, edited in a buffer and premultiplied back into the canvas.
 */
#include "engine/color/apply_color_edit.hpp"

#include <cmath>

#include "engine/failure.hpp"
#include "engine/image/pixel_rows.hpp"
#include "engine/math/round.hpp"

namespace corvelo {
namespace {

// The weights lie between 0 and 1, so blends of two bytes stay within 0 to 255 and the cast loses
// nothing.
std::uint8_t roundedByte(double value) { return static_cast<std::uint8_t>(roundHalfUp(value)); }

bool hasVisiblePixel(const Canvas& canvas) {
  for (int y = 0; y < canvas.height(); ++y) {
    const std::uint8_t* argb = canvas.row(y);
    for (int x = 0; x < canvas.width(); ++x) {
      if (argb[x * 4 + 3] != 0) return true;
    }
  }
  return false;
}

// Edits one row of straight RGBA in place; true when any pixel changed.
bool editRow(std::uint8_t* rgba, int width, const ColorMatch& match) {
  const int sr = match.source.r, sg = match.source.g, sb = match.source.b;
  bool changed = false;
  for (int x = 0; x < width; ++x, rgba += 4) {
    if (rgba[3] == 0) continue;
    const int dr = rgba[0] - sr, dg = rgba[1] - sg, db = rgba[2] - sb;
    const double distance = std::sqrt(static_cast<double>(dr * dr + dg * dg + db * db));
    const double weight = colorMatchWeight(distance, match.radius, match.edgeWidth);
    // Leaves the changed flag alone, so a row without a match is never written back.
    if (weight == 0) continue;
    const double keep = 1 - weight;
    if (match.mode == ColorEditMode::transparent) {
      // Only alpha is scaled here: 255 at weight 0.5 gives 127.5, stored as 128.
      rgba[3] = roundedByte(rgba[3] * keep);
    } else {
      rgba[0] = roundedByte(rgba[0] * keep + match.replacement.r * weight);
      rgba[1] = roundedByte(rgba[1] * keep + match.replacement.g * weight);
      rgba[2] = roundedByte(rgba[2] * keep + match.replacement.b * weight);
    }
    changed = true;
  }
  return changed;
}

}  // namespace

void applyColorEdit(Canvas& canvas, const ColorMatch& match) {
  if (match.mode == ColorEditMode::unsupported) {
    if (hasVisiblePixel(canvas)) throw Failure(kUnsupportedColorEditText);
    return;
  }
  // Rows are edited as straight RGBA and written back only when something
  // changed, so untouched translucent pixels never take a lossy round trip.
  Bytes rgba(static_cast<std::size_t>(canvas.width()) * 4);
  bool dirty = false;
  for (int y = 0; y < canvas.height(); ++y) {
    canvas.readRgbaRow(y, rgba.data());
    if (!editRow(rgba.data(), canvas.width(), match)) continue;
    premultiplyRow(rgba.data(), canvas.row(y), canvas.width());
    dirty = true;
  }
  // Marked once after the last row, and not at all when no row was written.
  if (dirty) canvas.markDirty();
}

void applyColorEdit(Canvas& canvas, const OutputSettings& settings) {
  if (!settings.colorEdit) return;
  // Parsing and checking come before any row is read, so a failure there leaves the canvas as it
  // was. An empty result means there is nothing to apply.
  const std::optional<ColorMatch> match = checkColorEdit(colorEditFromJson(*settings.colorEdit));
  if (match) applyColorEdit(canvas, *match);
}

}  // namespace corvelo
