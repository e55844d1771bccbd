#include "engine/image/output_frame_steps.hpp"

#include "engine/color/apply_color_edit.hpp"

namespace corvelo {

void applyColorEditStep(Canvas& canvas, const OutputSettings& settings) { applyColorEdit(canvas, settings); }

// Layers are not drawn by this build yet; a canvas passes unchanged.
void drawLayersStep(Canvas&, const RenderItem&, const OutputSettings& settings, double) {
  if (!settings.layers || settings.layers->empty()) return;
}

}  // namespace corvelo
