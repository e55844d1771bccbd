/*
 * Builds the painter on the first call that brings layers; until then a call without any leaves
 * the canvas as it is.
 */
#include "engine/layers/item_overlays.hpp"

namespace corvelo {

void ItemOverlays::draw(Canvas& canvas, const OutputSettings& settings, double seconds) {
  if (!painter_) {
    if (!settings.layers || settings.layers->empty()) return;
    painter_.emplace(readLayers(*settings.layers), item_.layerFiles);
  }
  painter_->draw(canvas, seconds);
}

}  // namespace corvelo
