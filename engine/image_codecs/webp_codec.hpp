#pragma once
// libwebp as the image codec worker uses it: encoding straight RGBA with the
// product's fixed encoder configuration, and decoding to straight RGBA.
#include <cstdint>
#include <functional>
#include <span>

#include <webp/encode.h>

#include "engine/bytes.hpp"
#include "engine/image_codecs/rgba_pixels.hpp"
#include "engine/transcode/cancel_token.hpp"

namespace corvelo {

// The encoder configuration, every field set: `quality` 0–100, lossless or not.
WebPConfig webpEncoderConfig(int quality, bool lossless);

// Encodes the pixels. `stop` aborts the encoder between its steps. Fails
// with "Image encoding failed." when nothing comes out. `rowsRead`, when
// given, is called once the encoder has taken its own copy of the pixels:
// the caller may free them then.
Bytes encodeWebp(const PixelRows& pixels, int quality, bool lossless, const CancelToken& stop,
                 const std::function<void()>& rowsRead = {});

// Decodes a WebP file (`maxPixels` bounds the picture) to straight RGBA;
// nothing when it cannot.
bool decodeWebpPixels(std::span<const std::uint8_t> bytes, std::int64_t maxPixels, RgbaPixels& out);

}  // namespace corvelo
