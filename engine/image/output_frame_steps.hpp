#pragma once
// The two steps of an output picture that other parts of the engine bring:
// the colour edit and the timed layers. Each leaves the canvas alone when the
// settings have nothing for it.
#include "engine/image/canvas.hpp"
#include "engine/image/render_item.hpp"
#include "engine/settings/output_settings.hpp"

namespace corvelo {

// Applies the settings' `colorEdit` to the whole canvas.
void applyColorEditStep(Canvas& canvas, const OutputSettings& settings);

// Prepares the settings' `layers`, draws those active at `seconds` on top
// and releases what it prepared, also on failure.
void drawLayersStep(Canvas& canvas, const RenderItem& item, const OutputSettings& settings, double seconds);

}  // namespace corvelo
