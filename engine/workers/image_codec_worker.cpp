/*
 * Runs WebP and AVIF work on a codec worker thread. `runImageCodec` moves the request into shared
 * ownership and waits through `runOnCodecWorker`, while `handleImageCodecRequest` picks `decode`
 * or `encode` on the worker's side. Each problem found there is thrown as a Failure whose sentence
 * reaches the caller. Encoding uses up the request: its picture is released once the encoder has
 * read the rows.
 */
#include "engine/workers/image_codec_worker.hpp"

#include <exception>
#include <memory>
#include <system_error>

#include "engine/failure.hpp"
#include "engine/image_codecs/avif_codec.hpp"
#include "engine/image/canvas.hpp"
#include "engine/image_codecs/webp_codec.hpp"
#include "engine/workers/codec_worker.hpp"

namespace corvelo {
namespace {

ImageCodecReply decode(const ImageCodecRequest& request) {
  const bool webp = request.format == "webp";
  if (!webp && !avifCanDecode()) throw Failure("Image codec could not load.");
  // A request without bytes becomes an empty span, so the null pointer is never dereferenced.
  const auto bytes = request.bytes ? std::span<const std::uint8_t>(*request.bytes) : std::span<const std::uint8_t>();
  RgbaPixels picture;
  const bool decoded = webp ? decodeWebpPixels(bytes, kCodecDecodePixelLimit, picture)
                            : decodeAvifPixels(bytes, kCodecDecodePixelLimit, picture);
  if (!decoded) throw Failure("Image decode failed or exceeds 24 megapixels.");
  return ImageCodecReply{{}, picture.width, picture.height, std::move(picture.pixels)};
}

ImageCodecReply encode(ImageCodecRequest& request, const CancelToken& stop) {
  // Widened before multiplying, because two large `int` sides such as 50000 × 50000 would
  // overflow. Exactly 16,000,000 pixels still pass.
  if (std::int64_t{request.width} * request.height > kCodecEncodePixelLimit) {
    throw Failure("Web image encoding is limited to 16 megapixels; resize the image first.");
  }
  const Canvas* canvas = request.canvas.get();
  const bool sized = canvas != nullptr ? canvas->width() == request.width && canvas->height() == request.height
                                       : request.pixels.size() == static_cast<std::size_t>(request.width) * request.height * 4;
  // Two negative sides have a positive product and get past the pixel limit, so the signs are
  // tested here. A 4 × 2 picture needs exactly 32 bytes, or a canvas of the same size, since the
  // encoders read rows by these dimensions.
  if (request.width <= 0 || request.height <= 0 || !sized) throw Failure("Image encoding failed.");
  const bool webp = request.format == "webp";
  if (!webp && !avifCanEncode()) throw Failure("Image codec could not load.");
  PixelRows rows{request.pixels.data(), request.width, request.height, request.width * 4, false};
  Bytes straight;
  // An opaque canvas is read in place with its own stride. Any other is first copied to straight
  // RGBA in `straight`, which is declared outside the branch because `rows` points into it during
  // the encode.
  if (canvas != nullptr && canvas->opaque()) {
    rows = PixelRows{canvas->row(0), request.width, request.height, canvas->stride(), true, true};
  } else if (canvas != nullptr) {
    straight = canvas->readRgba();
    rows.data = straight.data();
  }
  // The encoders keep pictures of their own: the picture handed over is let
  // go before the long encode, so the two are not held at once.
  const auto rowsRead = [&] {
    // From here on `rows` and `canvas` may point to freed memory, so nothing may read them after
    // this callback. Swapping with an empty buffer gives the memory back, where `clear` would keep
    // the capacity.
    request.canvas.reset();
    Bytes().swap(request.pixels);
    Bytes().swap(straight);
  };
  // Only the WebP encoder receives `stop`; an AVIF encode is not told that the caller has left.
  Bytes bytes = webp ? encodeWebp(rows, request.quality, request.lossless, stop, rowsRead)
                     : encodeAvif(rows, request.quality, rowsRead);
  return ImageCodecReply{std::move(bytes), 0, 0, {}};
}

}  // namespace

ImageCodecReply handleImageCodecRequest(ImageCodecRequest& request, const CancelToken& stop) {
  if (request.op == "decode") return decode(request);
  return encode(request, stop);
}

ImageCodecReply runImageCodec(ImageCodecRequest request, const CancelToken& cancel) {
  if (cancel.cancelled()) throw Cancelled("Aborted");
  // The request moves into the worker; the worker may outlive this call when
  // the caller stops waiting, so it owns everything it touches.
  auto owned = std::make_shared<ImageCodecRequest>(std::move(request));
  // `std::function` needs a callable that can be copied, hence the shared pointer: copies of
  // `work` share one request instead of duplicating its pixels.
  auto work = [owned](const CancelToken& stop) -> ImageCodecReply {
    try {
      return handleImageCodecRequest(*owned, stop);
    } catch (const Failure&) {
      throw;
    } catch (...) {
      throw Failure("Image codec worker failed.");
    }
  };
  try {
    // What the codec throws has already become a Failure inside `work`, so a `system_error` caught
    // below cannot be the codec's own.
    return runOnCodecWorker<ImageCodecReply>(work, kImageCodecTimeout, cancel,
                                             "Image codec timed out. Try smaller dimensions.");
  } catch (const std::system_error&) {
    throw Failure("Image codec worker failed.");  // no thread could be started
  }
}

}  // namespace corvelo
