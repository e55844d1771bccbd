#pragma once
// The overlay painter of an item's settings, for renderers that draw many
// pictures with the same layers (GIFs, sequences, icons): prepared on the
// first picture and kept for the rest of the render.
#include <optional>

#include "engine/image/canvas.hpp"
#include "engine/image/render_item.hpp"
#include "engine/layers/overlay_painter.hpp"
#include "engine/settings/output_settings.hpp"

namespace corvelo {

class ItemOverlays {
 public:
  explicit ItemOverlays(const RenderItem& item) : item_(item) {}

  // Draws the settings' layers active at `seconds` on `canvas`. The layers
  // are taken from the first call's settings.
  void draw(Canvas& canvas, const OutputSettings& settings, double seconds);

 private:
  const RenderItem& item_;
  std::optional<OverlayPainter> painter_;
};

}  // namespace corvelo
