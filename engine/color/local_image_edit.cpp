#include "engine/color/local_image_edit.hpp"

#include <memory>

#include "engine/color/border_background.hpp"
#include "engine/color/enhance_tones.hpp"
#include "engine/image_codecs/image_encoding.hpp"
#include "engine/image/source_frame.hpp"

namespace corvelo {
namespace {

// Makes the border background transparent, keeping its RGB as far as the
// canvas can; refuses when the background is not between 2 % and 98 % of
// the picture.
void cutOut(Canvas& canvas) {
  Bytes rgba = canvas.readRgba();
  const std::vector<std::uint32_t> background = borderBackgroundPixels(rgba.data(), canvas.width(), canvas.height());
  // n < 2 % and n > 98 % of the pixel count, in whole numbers.
  const std::uint64_t reached = background.size();
  const std::uint64_t pixels = static_cast<std::uint64_t>(canvas.width()) * canvas.height();
  if (reached * 50 < pixels || reached * 50 > pixels * 49) throw CutoutUnsuitableError();
  for (const std::uint32_t index : background) rgba[static_cast<std::size_t>(index) * 4 + 3] = 0;
  canvas.writeRgba(rgba);
}

}  // namespace

const char* localEditKindName(LocalEditKind kind) { return kind == LocalEditKind::cutout ? "cutout" : "enhance"; }

std::string localEditFileName(const std::string& itemName, LocalEditKind kind) {
  // An extension needs a stem before it and a character after the dot.
  const std::size_t dot = itemName.rfind('.');
  const bool hasExtension = dot != std::string::npos && dot > 0 && dot + 1 < itemName.size();
  const std::string stem = hasExtension ? itemName.substr(0, dot) : itemName;
  return stem + "-" + localEditKindName(kind) + ".png";
}

MediaFile localImageEdit(const RenderItem& item, LocalEditKind kind) {
  Canvas picture = renderSourceFrame(item, 0);
  if (kind == LocalEditKind::cutout) {
    cutOut(picture);
  } else {
    enhanceTones(picture);
  }
  EncodedFile png = encodeImage(picture, OutputFormat::png);
  return MediaFile{localEditFileName(item.file.name, kind), png.mimeType,
                   std::make_shared<const Bytes>(std::move(png.bytes)), 0};
}

}  // namespace corvelo
