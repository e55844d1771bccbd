#pragma once
// The colour edit's pixel pass: every pixel that is not fully transparent is
// weighted by its RGB distance from the matched colour, then loses that
// share of its alpha ("transparent") or moves that far towards the
// replacement colour ("replace").
#include "engine/color/color_edit.hpp"
#include "engine/image/canvas.hpp"
#include "engine/settings/output_settings.hpp"

namespace corvelo {

// Applies the settings' `colorEdit` to the whole canvas; does nothing when
// it is absent or its mode is "none". Fails before touching any pixel.
void applyColorEdit(Canvas& canvas, const OutputSettings& settings);

// The pass itself, for a checked edit. An unsupported mode fails with
// "Choose a supported color edit." when the canvas has a pixel that is not
// fully transparent, and leaves an empty canvas alone.
void applyColorEdit(Canvas& canvas, const ColorMatch& match);

// 1 within the radius, falling linearly to 0 over the edge width beyond it.
inline double colorMatchWeight(double distance, double radius, double edgeWidth) {
  if (distance <= radius) return 1;
  if (edgeWidth > 0) {
    const double weight = 1 - (distance - radius) / edgeWidth;
    return weight > 0 ? weight : 0;
  }
  return 0;
}

}  // namespace corvelo
