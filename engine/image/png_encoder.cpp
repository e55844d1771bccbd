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

}  // namespace

Bytes encodePng(const Canvas& canvas, PngEffort effort) {
  std::unique_ptr<spng_ctx, SpngFree> context(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!context) throw std::bad_alloc();
  spng_ihdr header{};
  header.width = static_cast<std::uint32_t>(canvas.width());
  header.height = static_cast<std::uint32_t>(canvas.height());
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  if (effort == PngEffort::fast && spng_set_option(context.get(), SPNG_IMG_COMPRESSION_LEVEL, 1) != 0) {
    throw Failure(kCannotEncodeText);
  }
  if (spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1) != 0 || spng_set_ihdr(context.get(), &header) != 0 ||
      spng_encode_image(context.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) != 0) {
    throw Failure(kCannotEncodeText);
  }
  const std::size_t rowBytes = static_cast<std::size_t>(canvas.width()) * 4;
  Bytes row(rowBytes);
  for (int y = 0; y < canvas.height(); ++y) {
    canvas.readRgbaRow(y, row.data());
    const int status = spng_encode_row(context.get(), row.data(), rowBytes);
    if (status != 0 && !(status == SPNG_EOI && y == canvas.height() - 1)) throw Failure(kCannotEncodeText);
  }
  std::size_t length = 0;
  int error = 0;
  std::unique_ptr<void, MallocFree> buffer(spng_get_png_buffer(context.get(), &length, &error));
  if (!buffer || error != 0 || length == 0) throw Failure(kCannotEncodeText);
  const auto* bytes = static_cast<const std::uint8_t*>(buffer.get());
  return Bytes(bytes, bytes + length);
}

}  // namespace corvelo
