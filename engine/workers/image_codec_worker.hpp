#pragma once
// The image codec worker: one thread per WebP or AVIF encode or decode, with
// a 90-second time-out and the caller's cancellation. Buffers move into the
// request and out of the reply; nothing is copied on the way.
#include <chrono>
#include <string>

#include "engine/bytes.hpp"
#include "engine/transcode/cancel_token.hpp"

namespace corvelo {
class Canvas;
}

namespace corvelo {

inline constexpr std::chrono::milliseconds kImageCodecTimeout{90'000};
inline constexpr std::int64_t kCodecDecodePixelLimit = 24'000'000;
inline constexpr std::int64_t kCodecEncodePixelLimit = 16'000'000;

struct ImageCodecRequest {
  std::string op = "encode";  // "decode"; anything else encodes
  std::string format;         // "webp"; anything else is AVIF
  int width = 0;              // encode: size of `pixels`
  int height = 0;
  Bytes pixels;               // encode: straight RGBA, rows top to bottom
  // encode, instead of `pixels`: the canvas itself, read on the worker
  // (opaque rows go to the encoder as they are).
  std::shared_ptr<const Canvas> canvas;
  int quality = 0;            // encode: 0–100
  bool lossless = false;      // encode, WebP only
  SharedBytes bytes;          // decode: the whole encoded file
};

struct ImageCodecReply {
  Bytes bytes;     // a successful encode: the file
  int width = 0;   // a successful decode: the picture
  int height = 0;
  Bytes pixels;    // straight RGBA
};

// Runs one request on a worker thread of its own. Fails with the codec's
// sentence, with "Image codec timed out. Try smaller dimensions." after 90 s,
// with "Image codec worker failed." when the worker breaks without one, and
// with Cancelled("Aborted") as soon as `cancel` is raised (also when it
// already was); the worker is told to stop in every case.
ImageCodecReply runImageCodec(ImageCodecRequest request, const CancelToken& cancel = CancelToken());

// What the worker does with one request, on its own thread. `stop` is raised
// when the caller no longer waits.
ImageCodecReply handleImageCodecRequest(ImageCodecRequest& request, const CancelToken& stop);

}  // namespace corvelo
