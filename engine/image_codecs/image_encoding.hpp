#pragma once
// Encoding a canvas to an image file: PNG and JPEG in process, WebP and AVIF
// on the image codec worker.
#include <string>

#include "engine/bytes.hpp"
#include "engine/image/canvas.hpp"
#include "engine/settings/output_format.hpp"
#include "engine/transcode/cancel_token.hpp"

namespace corvelo {

inline constexpr double kDefaultImageQuality = 0.9;

// "image/png", "image/jpeg", "image/webp" or "image/avif".
using EncodedImage = EncodedFile;

// `format` png, jpg, webp or avif (anything else fails with "This browser
// cannot encode the requested image format."). `quality` is a factor from 0
// to 1: the codec quality round(q × 100) for WebP and AVIF, the JPEG quality
// on libjpeg's 0–100 scale likewise; PNG ignores it. `lossless` is WebP's
// lossless mode. `cancel` reaches the WebP and AVIF worker.
EncodedImage encodeImage(const Canvas& canvas, OutputFormat format, double quality = kDefaultImageQuality,
                         bool lossless = false, const CancelToken& cancel = CancelToken());
// The same for a canvas not needed afterwards: WebP and AVIF take it to the
// worker as it is instead of a straight copy of its pixels.
EncodedImage encodeImage(Canvas&& canvas, OutputFormat format, double quality, bool lossless,
                         const CancelToken& cancel);

}  // namespace corvelo
