#pragma once
// libavif (libaom to encode) as the image codec worker uses it.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/bytes.hpp"
#include "engine/image_codecs/rgba_pixels.hpp"

namespace corvelo {

// The AV1 quantiser (0 best … 63 worst) for a quality on libavif's 0–100 scale.
int avifQuantizerForQuality(int quality);

// The quantiser bounds and the libaom options an encode at `quality` uses
// (see avif_codec.cpp for why they look as they do).
struct AvifEncoderSettings {
  int minQuantizer = 0;
  int maxQuantizer = 63;
  int minQuantizerAlpha = 0;
  int maxQuantizerAlpha = 0;
  std::vector<std::pair<std::string, std::string>> codecOptions;
};
AvifEncoderSettings avifEncoderSettings(int quality);

// Whether this build can encode (libaom) or decode AVIF at all.
bool avifCanEncode();
bool avifCanDecode();

// Encodes the pixels as YUV 4:2:0, 8 bits, full range, BT.601, at speed 8
// on one thread. Fails with "Image encoding failed." when nothing comes out.
// `rowsRead`, when given, is called once the pixels have been converted and
// before the encoder starts: the caller may free them then.
Bytes encodeAvif(const PixelRows& pixels, int quality, const std::function<void()>& rowsRead = {});

// Decodes an AVIF file to 8-bit straight RGBA (`maxPixels` bounds the
// picture); nothing when it cannot.
bool decodeAvifPixels(std::span<const std::uint8_t> bytes, std::int64_t maxPixels, RgbaPixels& out);

}  // namespace corvelo
