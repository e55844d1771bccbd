/*
 * Builds the function that draws a picture, puts the layers over it and encodes it.
 */
#include "engine/frames/output_picture.hpp"

#include "engine/image_codecs/image_encoding.hpp"
#include "engine/image_codecs/picture_encoders.hpp"
#include "engine/image/output_frame.hpp"
#include "engine/layers/item_overlays.hpp"

namespace corvelo {

OutputPictureEncoder outputPictureEncoder(const RenderItem& item) {
  // The layers are prepared once for all the pictures of the render.
  auto overlays = std::make_shared<ItemOverlays>(item);
  // The overlays are held by shared pointer, so copies of this function use the same prepared
  // layers.
  return [&item, overlays](const OutputSettings& settings, double time, const PictureEncoding& encoding,
                           const CancelToken& cancel) {
    Canvas canvas = renderOutputFrame(item, settings, time, false);
    overlays->draw(canvas, settings, time);
    // encodeImage is given no alpha choice here, so a forced alpha channel goes straight to
    // encodePng.
    if (encoding.format == OutputFormat::png && encoding.alwaysAlpha) {
      return encodePng(canvas, PngEffort::normal, PngAlpha::always);
    }
    return encodeImage(canvas, encoding.format, encoding.quality, encoding.lossless, cancel).bytes;
  };
}

}  // namespace corvelo
