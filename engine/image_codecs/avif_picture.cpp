// Decoding AVIF files with libavif (dav1d or libaom) straight into the
// canvas rows, premultiplied, then cut to the file's clean aperture and
// turned by its rotation and mirror. A crop libavif calls invalid is taken
// as libheif takes it (it rounds a fractional offset, for one) when it lies
// within the picture; otherwise it is ignored, as libavif ignores it.
#include <cstring>
#include <memory>
#include <optional>

#include <avif/avif.h>

#include "engine/failure.hpp"
#include "engine/image_codecs/avif_decoder.hpp"
#include "engine/image_codecs/picture_decoders.hpp"
#include "engine/image/picture_limits.hpp"
#include "engine/image_codecs/picture_orientation.hpp"

namespace corvelo {
namespace {

int orientationOf(const avifImage& image) {
  const int angle = (image.transformFlags & AVIF_TRANSFORM_IROT) ? image.irot.angle : 0;
  const int mirror = (image.transformFlags & AVIF_TRANSFORM_IMIR) ? image.imir.mode : -1;
  return orientationOfRotationAndMirror(angle, mirror);
}

// A decoder with the header parsed, refused when the header does not give a
// picture that may be held.
AvifDecoderPtr openAvif(std::span<const std::uint8_t> bytes) {
  AvifDecoderPtr decoder = parseAvif(bytes);
  if (!decoder) throw Failure(kUndecodableText);
  const avifImage& header = *decoder->image;
  if (header.width == 0 || header.height == 0) throw Failure(kUndecodableText);
  checkPhotoSize(header.width, header.height);
  return decoder;
}

// The upright size libheif gives a crop that libavif calls invalid, when
// that crop lies within the picture (libheif rounds a fractional offset);
// nothing when it reaches outside, and the crop is then ignored.
std::optional<FrameSize> heifCropSize(std::span<const std::uint8_t> bytes, const avifImage& header) {
  try {
    const FrameSize size = heifPictureSize(bytes);
    const FrameSize whole =
        uprightSize({static_cast<int>(header.width), static_cast<int>(header.height)}, orientationOf(header));
    if (size.width >= 1 && size.height >= 1 && size.width <= whole.width && size.height <= whole.height) return size;
  } catch (const Failure&) {
  }
  return std::nullopt;
}

// The crop rectangle of the picture; the picture itself when it is whole.
Canvas cropped(Canvas picture, const avifCropRect& crop) {
  if (crop.x == 0 && crop.y == 0 && static_cast<int>(crop.width) == picture.width() &&
      static_cast<int>(crop.height) == picture.height()) {
    return picture;
  }
  Canvas part = Canvas::forOverwrite(static_cast<int>(crop.width), static_cast<int>(crop.height));
  for (int y = 0; y < part.height(); ++y) {
    std::memcpy(part.row(y), picture.row(static_cast<int>(crop.y) + y) + std::size_t{crop.x} * 4,
                std::size_t{crop.width} * 4);
  }
  part.markDirty();
  return part;
}

}  // namespace

FrameSize avifPictureSize(std::span<const std::uint8_t> bytes) {
  const AvifDecoderPtr decoder = openAvif(bytes);
  const avifImage& header = *decoder->image;
  std::optional<avifCropRect> crop = avifCleanAperture(header);
  if (!crop) {
    if (auto size = heifCropSize(bytes, header)) return *size;
    crop = avifCropRect{0, 0, header.width, header.height};
  }
  return uprightSize({static_cast<int>(crop->width), static_cast<int>(crop->height)}, orientationOf(header));
}

Canvas decodeAvifPicture(std::span<const std::uint8_t> bytes) {
  AvifDecoderPtr decoder = openAvif(bytes);
  std::optional<avifCropRect> crop = avifCleanAperture(*decoder->image);
  if (!crop) {
    if (heifCropSize(bytes, *decoder->image)) {
      try {
        return decodeHeifPicture(bytes);
      } catch (const Failure&) {
      }
    }
    crop = avifCropRect{0, 0, decoder->image->width, decoder->image->height};
  }
  if (avifDecoderNextImage(decoder.get()) != AVIF_RESULT_OK) throw Failure(kUndecodableText);

  const avifImage& image = *decoder->image;
  Canvas picture(static_cast<int>(image.width), static_cast<int>(image.height));
  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, &image);
  rgb.depth = 8;
  rgb.format = AVIF_RGB_FORMAT_BGRA;
  rgb.alphaPremultiplied = AVIF_TRUE;
  rgb.pixels = picture.row(0);
  rgb.rowBytes = static_cast<std::uint32_t>(picture.stride());
  const avifResult converted = avifImageYUVToRGB(&image, &rgb);
  picture.markDirty();
  if (converted != AVIF_RESULT_OK) throw Failure(kUndecodableText);
  return orientUpright(cropped(std::move(picture), *crop), orientationOf(image));
}

}  // namespace corvelo
