#include "engine/image_codecs/avif_decoder.hpp"

#include <new>

namespace corvelo {

AvifDecoderPtr parseAvif(std::span<const std::uint8_t> bytes) {
  AvifDecoderPtr decoder(avifDecoderCreate());
  if (!decoder) throw std::bad_alloc();
  decoder->maxThreads = 1;
  decoder->ignoreExif = AVIF_TRUE;
  decoder->ignoreXMP = AVIF_TRUE;
  // Files from other tools often bend the container rules (a missing pixi
  // property, a fractional crop offset); other decoders open them, so do we.
  decoder->strictFlags = AVIF_STRICT_DISABLED;
  if (avifDecoderSetIOMemory(decoder.get(), bytes.data(), bytes.size()) != AVIF_RESULT_OK ||
      avifDecoderParse(decoder.get()) != AVIF_RESULT_OK) {
    return nullptr;
  }
  return decoder;
}

std::optional<avifCropRect> avifCleanAperture(const avifImage& image) {
  avifCropRect rect{0, 0, image.width, image.height};
  if (!(image.transformFlags & AVIF_TRANSFORM_CLAP)) return rect;
  avifDiagnostics diagnostics;
  avifDiagnosticsClearError(&diagnostics);
  if (!avifCropRectConvertCleanApertureBox(&rect, &image.clap, image.width, image.height, image.yuvFormat,
                                           &diagnostics) ||
      rect.width == 0 || rect.height == 0) {
    return std::nullopt;
  }
  return rect;
}

}  // namespace corvelo
