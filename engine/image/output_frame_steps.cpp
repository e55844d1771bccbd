#include "engine/image/output_frame_steps.hpp"

namespace corvelo {

// Colour edits are not drawn by this build yet; a canvas passes unchanged.
void applyColorEditStep(Canvas&, const OutputSettings& settings) {
  if (!settings.colorEdit) return;
}

// Layers are not drawn by this build yet; a canvas passes unchanged.
void drawLayersStep(Canvas&, const RenderItem&, const OutputSettings& settings, double) {
  if (!settings.layers || settings.layers->empty()) return;
}

}  // namespace corvelo
