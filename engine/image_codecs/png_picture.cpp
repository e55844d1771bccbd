// Decoding PNG files with libspng, row by row into the canvas.
#include <memory>

#include <spng.h>

#include "engine/failure.hpp"
#include "engine/image_codecs/picture_decoders.hpp"
#include "engine/image/picture_limits.hpp"
#include "engine/image/pixel_rows.hpp"

namespace corvelo {
namespace {

struct SpngFree {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

using SpngPtr = std::unique_ptr<spng_ctx, SpngFree>;

// A decoder over the bytes with its header read, refused when the header
// does not give a picture that may be held.
SpngPtr openPng(std::span<const std::uint8_t> bytes, spng_ihdr& header) {
  SpngPtr context(spng_ctx_new(0));
  if (!context) throw std::bad_alloc();
  if (spng_set_png_buffer(context.get(), bytes.data(), bytes.size()) != 0 ||
      spng_get_ihdr(context.get(), &header) != 0 || header.width == 0 || header.height == 0) {
    throw Failure(kUndecodableText);
  }
  checkPhotoSize(header.width, header.height);
  return context;
}

}  // namespace

FrameSize pngPictureSize(std::span<const std::uint8_t> bytes) {
  spng_ihdr header{};
  openPng(bytes, header);
  return {static_cast<int>(header.width), static_cast<int>(header.height)};
}

Canvas decodePngPicture(std::span<const std::uint8_t> bytes) {
  spng_ihdr header{};
  const SpngPtr context = openPng(bytes, header);
  const int width = static_cast<int>(header.width);
  const int height = static_cast<int>(header.height);
  Canvas picture(width, height);
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;

  if (header.interlace_method == SPNG_INTERLACE_NONE) {
    // Each row lands in its canvas row as straight RGBA and is converted there.
    if (spng_decode_image(context.get(), nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE) != 0) {
      throw Failure(kUndecodableText);
    }
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = picture.row(y);
      const int status = spng_decode_row(context.get(), row, rowBytes);
      if (status != 0 && status != SPNG_EOI) throw Failure(kUndecodableText);
      premultiplyRow(row, row, width);
      if (status == SPNG_EOI) break;
    }
  } else {
    // Interlaced rows arrive pass by pass, so the whole image is decoded first.
    Bytes rgba(rowBytes * height);
    if (spng_decode_image(context.get(), rgba.data(), rgba.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0) {
      throw Failure(kUndecodableText);
    }
    for (int y = 0; y < height; ++y) premultiplyRow(rgba.data() + rowBytes * y, picture.row(y), width);
  }
  picture.markDirty();
  return picture;
}

}  // namespace corvelo
