/*
 * Picks the encoder for an output format and pairs the resulting bytes with their MIME type. PNG
 * and JPEG are encoded directly from the canvas, while WebP and AVIF become a request that
 * encodeOnWorker completes and runs. The two encodeImage overloads differ in what that request
 * carries: a straight RGBA copy of the pixels, or the canvas itself.
 */
#include "engine/image_codecs/image_encoding.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/failure.hpp"
#include "engine/image_codecs/picture_encoders.hpp"
#include "engine/math/round.hpp"
#include "engine/workers/image_codec_worker.hpp"

namespace corvelo {
namespace {

int percentOf(double quality) {
  const double percent = roundHalfUp(quality * 100);
  return std::isfinite(percent) ? static_cast<int>(std::clamp(percent, 0.0, 100.0)) : 100;
}

bool onWorker(OutputFormat format) { return format == OutputFormat::webp || format == OutputFormat::avif; }

// A WebP or AVIF encode on the image codec worker; `request` carries the pixels.
EncodedImage encodeOnWorker(ImageCodecRequest request, int width, int height, OutputFormat format, double quality,
                            bool lossless, const CancelToken& cancel) {
  const bool webp = format == OutputFormat::webp;
  request.op = "encode";
  request.format = webp ? "webp" : "avif";
  request.width = width;
  request.height = height;
  request.quality = percentOf(quality);
  request.lossless = lossless;
  ImageCodecReply reply = runImageCodec(std::move(request), cancel);
  return {std::move(reply.bytes), webp ? "image/webp" : "image/avif"};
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
      // Over the limit, the request goes out with its size but no pixels, and the encode is
      // refused on that size: 5000 × 4000 is 20 million pixels. The product is taken in 64 bits so
      // that it cannot overflow.
      ImageCodecRequest request;
      // Too large for the codec: refused before the pixels are even read.
      if (std::int64_t{canvas.width()} * canvas.height() <= kCodecEncodePixelLimit) request.pixels = canvas.readRgba();
      return encodeOnWorker(std::move(request), canvas.width(), canvas.height(), format, quality, lossless, cancel);
    }
    default:
      throw Failure(kCannotEncodeText);
  }
}

EncodedImage encodeImage(Canvas&& canvas, OutputFormat format, double quality, bool lossless,
                         const CancelToken& cancel) {
  // The as_const selects the const overload; without it a named canvas would still bind there, but
  // the intent to leave the canvas unmoved would be less plain.
  if (!onWorker(format)) return encodeImage(std::as_const(canvas), format, quality, lossless, cancel);
  // Read before the move below, after which the canvas no longer holds the picture.
  const int width = canvas.width();
  const int height = canvas.height();
  ImageCodecRequest request;
  request.canvas = std::make_shared<const Canvas>(std::move(canvas));
  return encodeOnWorker(std::move(request), width, height, format, quality, lossless, cancel);
}

}  // namespace corvelo
