/*
 * Forwards the colour edit, and paints the layers through a painter that lives for one call.
 */
#include "engine/image/output_frame_steps.hpp"

#include "engine/color/apply_color_edit.hpp"
#include "engine/layers/overlay_painter.hpp"

namespace corvelo {

void applyColorEditStep(Canvas& canvas, const OutputSettings& settings) { applyColorEdit(canvas, settings); }

void drawLayersStep(Canvas& canvas, const RenderItem& item, const OutputSettings& settings, double seconds) {
  // An unset list must be caught before it is dereferenced; an empty one needs no painter.
  if (!settings.layers || settings.layers->empty()) return;
  OverlayPainter painter(readLayers(*settings.layers), item.layerFiles);
  painter.draw(canvas, seconds);
}

}  // namespace corvelo
