/*
 * Encodes a canvas as a PNG in memory, feeding libspng one row at a time so that no second full
 * copy of the pixels is needed. The options and header must be set before encoding starts, the
 * rows go in from top to bottom, and the finished buffer is fetched last. A step that libspng
 * refuses ends in a Failure with kCannotEncodeText.
 */
#include <cstdlib>
#include <memory>

#include <spng.h>

#include "engine/failure.hpp"
#include "engine/image/picture_encoders.hpp"

namespace corvelo {
namespace {

struct SpngFree {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
struct MallocFree {
  void operator()(void* memory) const { std::free(memory); }
};

// Every alpha byte of the premultiplied rows (B, G, R, A in memory) is 255.
bool isOpaque(const Canvas& canvas) {
  for (int y = 0; y < canvas.height(); ++y) {
    const std::uint8_t* pixel = canvas.row(y);
    for (int x = 0; x < canvas.width(); ++x, pixel += 4) {
      if (pixel[3] != 255) return false;
    }
  }
  return true;
}

// An opaque row as RGB: premultiplied and straight colours are the same.
void readRgbRow(const Canvas& canvas, int y, std::uint8_t* rgb) {
  const std::uint8_t* pixel = canvas.row(y);
  for (int x = 0; x < canvas.width(); ++x, pixel += 4, rgb += 3) {
    rgb[0] = pixel[2];
    rgb[1] = pixel[1];
    rgb[2] = pixel[0];
  }
}

}  // namespace

Bytes encodePng(const Canvas& canvas, PngEffort effort, PngAlpha alpha) {
  std::unique_ptr<spng_ctx, SpngFree> context(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!context) throw std::bad_alloc();
  spng_ihdr header{};
  header.width = static_cast<std::uint32_t>(canvas.width());
  header.height = static_cast<std::uint32_t>(canvas.height());
  header.bit_depth = 8;
  // Three channels are a quarter less to filter and compress than four.
  const bool rgb = alpha == PngAlpha::whenNeeded && isOpaque(canvas);
  header.color_type = rgb ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  // Level 1 trades size for speed; otherwise the library's default level stays.
  if (effort == PngEffort::fast && spng_set_option(context.get(), SPNG_IMG_COMPRESSION_LEVEL, 1) != 0) {
    throw Failure(kCannotEncodeText);
  }
  // A null image with the progressive flag only starts the encoder; the pixels follow through
  // spng_encode_row, and the finalize flag closes the PNG after the last one.
  if (spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1) != 0 || spng_set_ihdr(context.get(), &header) != 0 ||
      spng_encode_image(context.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) != 0) {
    throw Failure(kCannotEncodeText);
  }
  const std::size_t rowBytes = static_cast<std::size_t>(canvas.width()) * (rgb ? 3 : 4);
  Bytes row(rowBytes);
  for (int y = 0; y < canvas.height(); ++y) {
    if (rgb) {
      readRgbRow(canvas, y, row.data());
    } else {
      canvas.readRgbaRow(y, row.data());
    }
    const int status = spng_encode_row(context.get(), row.data(), rowBytes);
    // The last row answers SPNG_EOI, which is success there and a failure on an earlier row.
    if (status != 0 && !(status == SPNG_EOI && y == canvas.height() - 1)) throw Failure(kCannotEncodeText);
  }
  std::size_t length = 0;
  int error = 0;
  // libspng passes ownership of this malloc memory to the caller, so it is released with free once
  // its bytes are copied out.
  std::unique_ptr<void, MallocFree> buffer(spng_get_png_buffer(context.get(), &length, &error));
  if (!buffer || error != 0 || length == 0) throw Failure(kCannotEncodeText);
  const auto* bytes = static_cast<const std::uint8_t*>(buffer.get());
  return Bytes(bytes, bytes + length);
}

}  // namespace corvelo
