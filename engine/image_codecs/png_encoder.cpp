#include <cstdlib>
#include <memory>

#include <spng.h>
#include <zlib.h>

#include "engine/failure.hpp"
#include "engine/image_codecs/picture_encoders.hpp"

namespace corvelo {
namespace {

struct SpngContextFree {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
struct MallocFree {
  void operator()(void* memory) const { std::free(memory); }
};

// An opaque row as RGB: premultiplied and straight colours are the same.
void readRgbRow(const Canvas& canvas, int y, std::uint8_t* rgb) {
  const std::uint8_t* pixel = canvas.row(y);
  for (int x = 0; x < canvas.width(); ++x, pixel += 4, rgb += 3) {
    rgb[0] = pixel[2];
    rgb[1] = pixel[1];
    rgb[2] = pixel[0];
  }
}

// How zlib is asked to work on the filtered rows.
struct Deflate {
  int level = Z_DEFAULT_COMPRESSION;
  int strategy = Z_FILTERED;
};

// Which canvas rows go into the file, in order: all of them, or a sample.
struct RowPick {
  int count;
  int (*row)(int index);
};
int sameRow(int index) { return index; }

// The sample that chooses how to deflate a large picture: bands of four rows,
// one band in every 256, so that it reaches from the top to the bottom.
constexpr int kBandRows = 4;
constexpr int kBandStride = 256;
int sampledRow(int index) { return index / kBandRows * kBandStride + index % kBandRows; }
int sampleRowCount(int height) {
  const int rest = height % kBandStride;
  return height / kBandStride * kBandRows + (rest < kBandRows ? rest : kBandRows);
}

Bytes encodeRows(const Canvas& canvas, bool rgb, Deflate deflate, RowPick pick) {
  std::unique_ptr<spng_ctx, SpngContextFree> context(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!context) throw std::bad_alloc();
  spng_ihdr header{};
  header.width = static_cast<std::uint32_t>(canvas.width());
  header.height = static_cast<std::uint32_t>(pick.count);
  header.bit_depth = 8;
  header.color_type = rgb ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  if (spng_set_option(context.get(), SPNG_IMG_COMPRESSION_LEVEL, deflate.level) != 0 ||
      spng_set_option(context.get(), SPNG_IMG_COMPRESSION_STRATEGY, deflate.strategy) != 0 ||
      spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1) != 0 || spng_set_ihdr(context.get(), &header) != 0 ||
      spng_encode_image(context.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) != 0) {
    throw Failure(kCannotEncodeText);
  }
  const std::size_t rowBytes = static_cast<std::size_t>(canvas.width()) * (rgb ? 3 : 4);
  Bytes row(rowBytes);
  for (int index = 0; index < pick.count; ++index) {
    const int y = pick.row(index);
    if (rgb) {
      readRgbRow(canvas, y, row.data());
    } else {
      canvas.readRgbaRow(y, row.data());
    }
    const int status = spng_encode_row(context.get(), row.data(), rowBytes);
    if (status != 0 && !(status == SPNG_EOI && index == pick.count - 1)) throw Failure(kCannotEncodeText);
  }
  std::size_t length = 0;
  int error = 0;
  std::unique_ptr<void, MallocFree> buffer(spng_get_png_buffer(context.get(), &length, &error));
  if (!buffer || error != 0 || length == 0) throw Failure(kCannotEncodeText);
  const auto* bytes = static_cast<const std::uint8_t*>(buffer.get());
  return Bytes(bytes, bytes + length);
}

// Filtered photographs are close to noise: LZ77 finds few matches worth their
// length, and the time it spends looking (most of the encode) buys a larger
// file than Huffman codes alone give. Drawings, screenshots and flat colour
// are the opposite. Both are tried, on the whole of a small picture or on a
// sample of a large one, and the smaller wins.
constexpr Deflate kMatching{};
constexpr Deflate kHuffmanOnly{Z_DEFAULT_COMPRESSION, Z_HUFFMAN_ONLY};
constexpr long kWholeTrialPixels = 1L << 20;

Bytes encodeSmallest(const Canvas& canvas, bool rgb) {
  const RowPick all{canvas.height(), sameRow};
  if (static_cast<long>(canvas.width()) * canvas.height() <= kWholeTrialPixels) {
    Bytes matched = encodeRows(canvas, rgb, kMatching, all);
    Bytes coded = encodeRows(canvas, rgb, kHuffmanOnly, all);
    return coded.size() < matched.size() ? std::move(coded) : std::move(matched);
  }
  const RowPick sample{sampleRowCount(canvas.height()), sampledRow};
  const bool huffman =
      encodeRows(canvas, rgb, kHuffmanOnly, sample).size() < encodeRows(canvas, rgb, kMatching, sample).size();
  return encodeRows(canvas, rgb, huffman ? kHuffmanOnly : kMatching, all);
}

}  // namespace

Bytes encodePng(const Canvas& canvas, PngEffort effort, PngAlpha alpha) {
  // Three channels are a quarter less to filter and compress than four.
  const bool rgb = alpha == PngAlpha::whenNeeded && canvas.opaque();
  if (effort == PngEffort::fast) return encodeRows(canvas, rgb, Deflate{1, Z_FILTERED}, {canvas.height(), sameRow});
  return encodeSmallest(canvas, rgb);
}

}  // namespace corvelo
