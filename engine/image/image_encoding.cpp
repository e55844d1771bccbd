/*
 * Turns a canvas into file bytes paired with their MIME type. PNG and JPEG are encoded directly,
 * while WebP and AVIF are packed into a request for the codec worker. Only that second path uses
 * the cancel token and the lossless flag.
 */
#include "engine/image/image_encoding.hpp"

#include <algorithm>
#include <cmath>

#include "engine/failure.hpp"
#include "engine/image/picture_encoders.hpp"
#include "engine/math/round.hpp"
#include "engine/workers/image_codec_worker.hpp"

namespace corvelo {
namespace {

// Maps 0..1 to a whole percent: 0.8 gives 80, 1.7 is clamped to 100. NaN and infinities give 100,
// since casting them to int would be undefined.
int percentOf(double quality) {
  const double percent = roundHalfUp(quality * 100);
  return std::isfinite(percent) ? static_cast<int>(std::clamp(percent, 0.0, 100.0)) : 100;
}

}  // namespace

EncodedImage encodeImage(const Canvas& canvas, OutputFormat format, double quality, bool lossless,
                         const CancelToken& cancel) {
  switch (format) {
    case OutputFormat::png:
      return {encodePng(canvas), "image/png"};
    case OutputFormat::jpg:
      return {encodeJpeg(canvas, percentOf(quality)), "image/jpeg"};
    case OutputFormat::webp:
    case OutputFormat::avif: {
      const bool webp = format == OutputFormat::webp;
      ImageCodecRequest request;
      request.op = "encode";
      request.format = webp ? "webp" : "avif";
      request.width = canvas.width();
      request.height = canvas.height();
      // Too large for the codec: refused before the pixels are even read.
      if (std::int64_t{request.width} * request.height <= kCodecEncodePixelLimit) request.pixels = canvas.readRgba();
      request.quality = percentOf(quality);
      request.lossless = lossless;
      // A canvas over the pixel limit arrives here with its size set but no pixels.
      ImageCodecReply reply = runImageCodec(std::move(request), cancel);
      return {std::move(reply.bytes), webp ? "image/webp" : "image/avif"};
    }
    default:
      throw Failure(kCannotEncodeText);
  }
}

}  // namespace corvelo
