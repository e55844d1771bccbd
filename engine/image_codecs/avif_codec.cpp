#include "engine/image_codecs/avif_codec.hpp"

#include <algorithm>
#include <malloc.h>
#include <memory>

#include <avif/avif.h>

#include "engine/failure.hpp"
#include "engine/image_codecs/avif_decoder.hpp"

namespace corvelo {
namespace {

struct ImageFree {
  void operator()(avifImage* image) const { avifImageDestroy(image); }
};
struct EncoderFree {
  void operator()(avifEncoder* encoder) const { avifEncoderDestroy(encoder); }
};
struct OutputFree {
  void operator()(avifRWData* data) const { avifRWDataFree(data); }
};

constexpr int kAlphaQuality = 100;

}  // namespace

// libavif 1.x takes a quality from 0 to 100 and turns it into the quantiser
// ((100 − quality) × 63 + 50) ÷ 100, in integers: 100 → 0, 75 → 16, 50 → 32,
// 0 → 63.
int avifQuantizerForQuality(int quality) {
  quality = std::clamp(quality, 0, 100);
  return ((100 - quality) * 63 + 50) / 100;
}

// The libavif we build against (0.11) has no quality fields, only the
// quantiser bounds. libavif 1.x, given a quality, leaves those bounds at
// 0 and 63 and drives libaom in its constant-quality mode ("end-usage" q,
// which libavif already uses for still images) with "cq-level" set to the
// quantiser, switching libaom to lossless coding when the quantiser is 0.
// 0.11 does the same when told the same: "cq-level" as a codec option, and
// lossless coding when both bounds are 0. So a quality gives the same libaom
// setup, and the same file, as libavif 1.x would make. The alpha plane has
// quality 100, which is quantiser 0: lossless alpha.
AvifEncoderSettings avifEncoderSettings(int quality) {
  AvifEncoderSettings settings;
  const auto plane = [&settings](int planeQuality, int& minQuantizer, int& maxQuantizer, const char* cqLevelKey) {
    const int quantizer = avifQuantizerForQuality(planeQuality);
    minQuantizer = 0;
    maxQuantizer = quantizer == 0 ? 0 : 63;
    if (quantizer != 0) settings.codecOptions.emplace_back(cqLevelKey, std::to_string(quantizer));
  };
  plane(quality, settings.minQuantizer, settings.maxQuantizer, "color:cq-level");
  plane(kAlphaQuality, settings.minQuantizerAlpha, settings.maxQuantizerAlpha, "alpha:cq-level");
  settings.codecOptions.emplace_back("sharpness", "0");
  settings.codecOptions.emplace_back("color:denoise-noise-level", "0");
  if (quality >= 50) settings.codecOptions.emplace_back("tune", "ssim");
  return settings;
}

bool avifCanEncode() { return avifCodecName(AVIF_CODEC_CHOICE_AOM, AVIF_CODEC_FLAG_CAN_ENCODE) != nullptr; }
bool avifCanDecode() { return avifCodecName(AVIF_CODEC_CHOICE_AUTO, AVIF_CODEC_FLAG_CAN_DECODE) != nullptr; }

Bytes encodeAvif(const PixelRows& pixels, int quality, const std::function<void()>& rowsRead) {
  std::unique_ptr<avifImage, ImageFree> image(avifImageCreate(
      static_cast<std::uint32_t>(pixels.width), static_cast<std::uint32_t>(pixels.height), 8, AVIF_PIXEL_FORMAT_YUV420));
  if (!image) throw std::bad_alloc();
  image->yuvRange = AVIF_RANGE_FULL;
  image->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT601;
  image->colorPrimaries = AVIF_COLOR_PRIMARIES_UNSPECIFIED;
  image->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_UNSPECIFIED;

  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, image.get());
  rgb.format = pixels.bgra ? AVIF_RGB_FORMAT_BGRA : AVIF_RGB_FORMAT_RGBA;
  rgb.depth = 8;
  rgb.chromaDownsampling = AVIF_CHROMA_DOWNSAMPLING_AUTOMATIC;  // the standard conversion, no sharp YUV
  rgb.alphaPremultiplied = AVIF_FALSE;
  rgb.pixels = const_cast<std::uint8_t*>(pixels.data);  // only read
  rgb.rowBytes = static_cast<std::uint32_t>(pixels.stride);
  // An opaque picture gets no alpha plane to fill, hold and find opaque.
  rgb.ignoreAlpha = pixels.opaque ? AVIF_TRUE : AVIF_FALSE;
  if (avifImageRGBToYUV(image.get(), &rgb) != AVIF_RESULT_OK) throw Failure("Image encoding failed.");
  if (rowsRead) rowsRead();
  // libaom sets aside far more memory than it touches. Memory freed before
  // this point (the picture just let go, the source's decoding buffers)
  // stays resident in the heap, and the encoder's allocations would reuse it:
  // resident whether the encoder touches it or not. Given back first, the
  // encoder's memory costs nothing until touched: about 45 MB less at the
  // peak for a 12 MP picture.
  malloc_trim(0);

  std::unique_ptr<avifEncoder, EncoderFree> encoder(avifEncoderCreate());
  if (!encoder) throw std::bad_alloc();
  const AvifEncoderSettings settings = avifEncoderSettings(quality);
  encoder->codecChoice = AVIF_CODEC_CHOICE_AOM;
  encoder->maxThreads = 1;
  encoder->speed = 8;
  encoder->keyframeInterval = 0;
  encoder->timescale = 1;
  encoder->minQuantizer = settings.minQuantizer;
  encoder->maxQuantizer = settings.maxQuantizer;
  encoder->minQuantizerAlpha = settings.minQuantizerAlpha;
  encoder->maxQuantizerAlpha = settings.maxQuantizerAlpha;
  encoder->tileRowsLog2 = 0;
  encoder->tileColsLog2 = 0;
  encoder->autoTiling = AVIF_FALSE;
  for (const auto& [key, value] : settings.codecOptions) {
    avifEncoderSetCodecSpecificOption(encoder.get(), key.c_str(), value.c_str());
  }

  avifRWData output = AVIF_DATA_EMPTY;
  std::unique_ptr<avifRWData, OutputFree> outputOwner(&output);
  if (avifEncoderWrite(encoder.get(), image.get(), &output) != AVIF_RESULT_OK || output.size == 0) {
    throw Failure("Image encoding failed.");
  }
  return Bytes(output.data, output.data + output.size);
}

bool decodeAvifPixels(std::span<const std::uint8_t> bytes, std::int64_t maxPixels, RgbaPixels& out) {
  AvifDecoderPtr decoder = parseAvif(bytes);
  if (!decoder) {
    return false;
  }
  const std::int64_t width = decoder->image->width;
  const std::int64_t height = decoder->image->height;
  if (width <= 0 || height <= 0 || width * height > maxPixels) return false;
  if (avifDecoderNextImage(decoder.get()) != AVIF_RESULT_OK) return false;
  Bytes pixels(static_cast<std::size_t>(width * height * 4));
  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, decoder->image);
  rgb.format = AVIF_RGB_FORMAT_RGBA;
  rgb.depth = 8;
  rgb.pixels = pixels.data();
  rgb.rowBytes = static_cast<std::uint32_t>(width * 4);
  if (avifImageYUVToRGB(decoder->image, &rgb) != AVIF_RESULT_OK) return false;
  out = RgbaPixels{static_cast<int>(width), static_cast<int>(height), std::move(pixels)};
  return true;
}

}  // namespace corvelo
