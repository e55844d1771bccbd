#include "engine/image/output_frame.hpp"

#include <algorithm>
#include <functional>
#include <optional>

#include "engine/color/color_edit.hpp"
#include "engine/image/create_canvas.hpp"
#include "engine/image/output_frame_steps.hpp"
#include "engine/image/source_frame.hpp"
#include "engine/image_codecs/still_image_decode.hpp"
#include "engine/math/round.hpp"
#include "engine/settings/output_geometry.hpp"

namespace corvelo {
namespace {

// Where a picture of pw × ph goes on the output canvas.
struct Placement {
  double x, y, width, height;
};

Placement placement(const OutputGeometry& geometry, double zoom, double pw, double ph) {
  const double W = geometry.width;
  const double H = geometry.height;
  const double scale = geometry.fit == "cover" ? std::max(W / pw, H / ph) : std::min(W / pw, H / ph);
  const bool fill = geometry.fit == "fill";
  const double dw = (fill ? W : pw * scale) * zoom;
  const double dh = (fill ? H : ph * scale) * zoom;
  return {(W - dw) / 2, (H - dh) / 2, dw, dh};
}

// The size at which a picture of the item's recorded size is drawn, rounded,
// when that shrinks it.
std::optional<FrameSize> shrunkSize(const RenderItem& item, const Placement& drawn) {
  const double width = roundHalfUp(drawn.width);
  const double height = roundHalfUp(drawn.height);
  if (!(width >= 1 && height >= 1 && width <= item.facts.width && height <= item.facts.height)) return std::nullopt;
  if (width == item.facts.width && height == item.facts.height) return std::nullopt;
  return FrameSize{static_cast<int>(width), static_cast<int>(height)};
}

Canvas sourcePicture(const RenderItem& item, double seconds, std::optional<FrameSize> size) {
  if (isStillImage(item.facts) && item.preview) {
    return std::move(decodeStillImage(&item.file, *item.preview, size).picture);
  }
  if (size) return renderSourceFrameToDraw(item, seconds, *size);
  return renderSourceFrame(item, seconds);
}

// The source picture at the size it is drawn at, when smaller (nullopt: at
// its natural size).
using SourcePicture = std::function<Canvas(std::optional<FrameSize> size)>;

Canvas composeOutputFrame(const RenderItem& item, const OutputSettings& settings, double seconds,
                          const SourcePicture& source, bool drawLayers) {
  const OutputGeometry geometry = outputGeometry(item.facts, settings);
  const double W = geometry.width;
  const double H = geometry.height;
  const double zoom = settings.format == OutputFormat::gif ? settings.gifZoom.value_or(1) : 1;
  // A video frame is fetched at the size it is drawn at, when smaller, and
  // then drawn into the same rectangle at (nearly) one to one.
  std::optional<FrameSize> size;
  std::optional<Placement> drawn;
  if (item.facts.width > 0 && item.facts.height > 0) {
    drawn = placement(geometry, zoom, item.facts.width, item.facts.height);
    size = shrunkSize(item, *drawn);
  }
  Canvas picture = source(size);
  // A still decoded smaller (in the JPEG DCT) goes where the whole picture
  // would: its rounded sides must not shift the placement.
  const bool stillInPlace = isStillImage(item.facts) && drawn.has_value();
  if (!stillInPlace && (!size || picture.width() != size->width || picture.height() != size->height)) {
    drawn = placement(geometry, zoom, picture.width(), picture.height());
  }

  checkCanvasSize(W, H);
  const bool backgroundApplies = isImageFormat(settings.format) || settings.format == OutputFormat::gif;
  const std::optional<OutputBackground> background =
      backgroundApplies ? settings.outputBackground : std::optional<OutputBackground>();
  const bool blackUnder = !isStillImage(item.facts) && !background;
  // A picture that covers the canvas pixel for pixel becomes the canvas:
  // drawing it onto a fresh, transparent one would only copy it, and so
  // would drawing it over black when it is opaque, as video frames are.
  const bool covers = drawn->x == 0 && drawn->y == 0 && picture.width() == geometry.width &&
                      picture.height() == geometry.height && drawn->width == W && drawn->height == H;
  const bool pictureIsCanvas = covers && (!blackUnder || picture.opaque());
  Canvas canvas = pictureIsCanvas ? std::move(picture) : Canvas(geometry.width, geometry.height);
  if (!pictureIsCanvas) {
    if (blackUnder) canvas.fill(Rgb{0, 0, 0});
    canvas.drawPicture(picture, drawn->x, drawn->y, drawn->width, drawn->height);
  }

  applyColorEditStep(canvas, settings);
  if (background && (!background->transparent || settings.format == OutputFormat::jpg)) {
    canvas.fillUnder(readSixDigitColor(background->color).value_or(Rgb{}));
  }
  if (drawLayers) drawLayersStep(canvas, item, settings, seconds);
  return canvas;
}

}  // namespace

Canvas renderOutputFrame(const RenderItem& item, const OutputSettings& settings, double seconds, bool drawLayers) {
  return composeOutputFrame(
      item, settings, seconds, [&](std::optional<FrameSize> size) { return sourcePicture(item, seconds, size); },
      drawLayers);
}

Canvas renderOutputFrame(const RenderItem& item, const OutputSettings& settings, double seconds,
                         const DecodedVideoFrame& frame, VideoFrameConverter& converter, bool drawLayers) {
  return composeOutputFrame(
      item, settings, seconds, [&](std::optional<FrameSize> size) { return frame.picture(size, converter); },
      drawLayers);
}

}  // namespace corvelo
