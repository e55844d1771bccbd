#include "engine/image/output_frame.hpp"

#include <algorithm>
#include <optional>

#include "engine/image/create_canvas.hpp"
#include "engine/image/output_frame_steps.hpp"
#include "engine/image/source_frame.hpp"
#include "engine/image/still_image_decode.hpp"
#include "engine/settings/output_geometry.hpp"

namespace corvelo {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Canvas sourcePicture(const RenderItem& item, double seconds) {
  if (isStillImage(item.facts) && item.preview) {
    return std::move(decodeStillImage(&item.file, *item.preview).picture);
  }
  return renderSourceFrame(item, seconds);
}

}  // namespace

Rgb parseHexColour(const std::string& text) {
  if (text.size() != 7 || text[0] != '#') return {};
  int values[6];
  for (int i = 0; i < 6; ++i) {
    values[i] = hexDigit(text[i + 1]);
    if (values[i] < 0) return {};
  }
  return Rgb{static_cast<std::uint8_t>(values[0] * 16 + values[1]), static_cast<std::uint8_t>(values[2] * 16 + values[3]),
             static_cast<std::uint8_t>(values[4] * 16 + values[5])};
}

Canvas renderOutputFrame(const RenderItem& item, const OutputSettings& settings, double seconds, bool drawLayers) {
  const OutputGeometry geometry = outputGeometry(item.facts, settings);
  const double W = geometry.width;
  const double H = geometry.height;
  const Canvas picture = sourcePicture(item, seconds);

  checkCanvasSize(W, H);
  Canvas canvas(geometry.width, geometry.height);
  const bool backgroundApplies = isImageFormat(settings.format) || settings.format == OutputFormat::gif;
  const std::optional<OutputBackground> background =
      backgroundApplies ? settings.outputBackground : std::optional<OutputBackground>();
  if (!isStillImage(item.facts) && !background) canvas.fill(Rgb{0, 0, 0});

  const double zoom = settings.format == OutputFormat::gif ? settings.gifZoom.value_or(1) : 1;
  const double pw = picture.width();
  const double ph = picture.height();
  const double scale = geometry.fit == "cover" ? std::max(W / pw, H / ph) : std::min(W / pw, H / ph);
  const bool fill = geometry.fit == "fill";
  const double dw = (fill ? W : pw * scale) * zoom;
  const double dh = (fill ? H : ph * scale) * zoom;
  canvas.drawPicture(picture, (W - dw) / 2, (H - dh) / 2, dw, dh);

  applyColorEditStep(canvas, settings);
  if (background && (!background->transparent || settings.format == OutputFormat::jpg)) {
    canvas.fillUnder(parseHexColour(background->color));
  }
  if (drawLayers) drawLayersStep(canvas, item, settings, seconds);
  return canvas;
}

}  // namespace corvelo
