// Decoding AVIF files with libavif (dav1d or libaom) straight into the
// canvas rows, premultiplied, then turned by the file's rotation and mirror.
#include <memory>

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

}  // namespace

FrameSize avifPictureSize(std::span<const std::uint8_t> bytes) {
  const AvifDecoderPtr decoder = openAvif(bytes);
  const avifImage& header = *decoder->image;
  return uprightSize({static_cast<int>(header.width), static_cast<int>(header.height)}, orientationOf(header));
}

Canvas decodeAvifPicture(std::span<const std::uint8_t> bytes) {
  AvifDecoderPtr decoder = openAvif(bytes);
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
  return orientUpright(std::move(picture), orientationOf(image));
}

}  // namespace corvelo
