/*
 * Exercises the image codec worker with real encodes and decodes: a WebP round trip, refused
 * input, and cancellation before and during a request. Pictures are repeatable noise from `noise`,
 * wrapped by `encodeRequest`, and `failureOf` turns a thrown Failure into its text for comparison.
 */
#include "engine/workers/image_codec_worker.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "engine/failure.hpp"

namespace corvelo {
namespace {

using namespace std::chrono_literals;

// Noise that no encoder gets through quickly: width × height straight RGBA.
Bytes noise(int width, int height) {
  Bytes pixels(static_cast<std::size_t>(width) * height * 4);
  std::uint32_t state = 12345;
  for (auto& byte : pixels) {
    state = state * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a generator repeat after short cycles,
    // which would make the picture easier to compress.
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return pixels;
}

ImageCodecRequest encodeRequest(const char* format, int width, int height) {
  ImageCodecRequest request;
  request.op = "encode";
  request.format = format;
  request.width = width;
  request.height = height;
  request.pixels = noise(width, height);
  request.quality = 80;
  return request;
}

std::string failureOf(ImageCodecRequest request) {
  try {
    runImageCodec(std::move(request));
  } catch (const Failure& failure) {
    return failure.what();
  }
  // Returned instead of failing here, so the caller's comparison prints it beside the expected
  // sentence.
  return "no failure";
}

TEST(ImageCodecWorker, EncodesDecodesAndReportsItsFailures) {
  ImageCodecReply encoded = runImageCodec(encodeRequest("webp", 4, 2));
  ASSERT_FALSE(encoded.bytes.empty());
  ImageCodecRequest decode;
  decode.op = "decode";
  decode.format = "webp";
  decode.bytes = std::make_shared<const Bytes>(std::move(encoded.bytes));
  const ImageCodecReply decoded = runImageCodec(std::move(decode));
  EXPECT_EQ(decoded.width, 4);
  EXPECT_EQ(decoded.height, 2);
  EXPECT_EQ(decoded.pixels.size(), 4u * 2 * 4);

  ImageCodecRequest garbage;
  garbage.op = "decode";
  garbage.format = "avif";
  garbage.bytes = std::make_shared<const Bytes>(Bytes{1, 2, 3});
  EXPECT_EQ(failureOf(std::move(garbage)), "Image decode failed or exceeds 24 megapixels.");

  ImageCodecRequest mismatched = encodeRequest("avif", 4, 2);
  // Leaves 8 bytes where 4 × 2 needs 32. The size check comes before the test for an AVIF encoder,
  // so this sentence does not depend on one being available.
  mismatched.pixels.resize(8);
  EXPECT_EQ(failureOf(std::move(mismatched)), "Image encoding failed.");
}

TEST(ImageCodecWorker, CancellationEndsTheRequestAndStopsTheEncoder) {
  CancelToken already;
  already.cancel();
  try {
    runImageCodec(encodeRequest("avif", 4, 4), already);
    FAIL() << "ran";
  } catch (const Cancelled& cancelled) {
    EXPECT_STREQ(cancelled.what(), "Aborted");
  }

  // Cancelled while a large encode runs: the caller gets the cancellation.
  CancelToken cancel;
  std::thread canceller([cancel] {
    std::this_thread::sleep_for(100ms);
    cancel.cancel();
  });
  // 4000 × 4000 is exactly the 16-megapixel limit: the largest amount of work that is not refused
  // for its size.
  EXPECT_THROW(runImageCodec(encodeRequest("webp", 4000, 4000), cancel), Cancelled);
  // Reached even when the expectation fails, as EXPECT_THROW does not leave the test; destroying a
  // thread that was not joined would end the program.
  canceller.join();

  // The worker itself, told to stop, gives up inside libwebp.
  ImageCodecRequest request = encodeRequest("webp", 1000, 1000);
  CancelToken stop;
  stop.cancel();
  try {
    // Called directly, because `runImageCodec` would answer with Cancelled and hide what the
    // encoder itself reports.
    handleImageCodecRequest(request, stop);
    FAIL() << "encoded";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "Image encoding failed.");
  }
}

}  // namespace
}  // namespace corvelo
