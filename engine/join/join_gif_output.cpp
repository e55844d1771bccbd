/*
 * Turns drawn canvases into GIF frames inside a buffer of fixed capacity. Each row is reduced to
 * palette indices, the whole frame goes to the writer, and finish() hands over the bytes. The
 * index and row buffers are reused from frame to frame.
 */
#include "engine/join/join_gif_output.hpp"

#include "engine/failure.hpp"
#include "engine/gif/gif_palette.hpp"
#include "engine/image/pixel_rows.hpp"
#include "engine/join/join_media.hpp"
#include "engine/settings/gif_timing.hpp"

namespace corvelo {

JoinGifOutput::JoinGifOutput(int width, int height, const OutputSettings& gif, bool transparent,
                             std::size_t capacity)
    : width_(width), height_(height), transparent_(transparent) {
  const int colors = checkedGifColors(gif.gifColors);
  const std::vector<std::uint32_t> palette = gifPalette(colors, transparent);
  writer_.emplace(width, height, palette, gifLoopCount(gif), capacity);
  quantizer_.emplace(colors, gif.gifDither);
  // Disposal 2 clears each frame before the next, so old pixels don't show through transparent
  // ones.
  options_.disposal = 2;
  if (transparent) options_.transparentIndex = 0;
  indices_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  row_.resize(static_cast<std::size_t>(width) * 4);
}

void JoinGifOutput::add(const Canvas& canvas, int delay) {
  // Counts frames already written, so the 301st fails before its pixels are touched.
  if (frames_ >= kJoinGifFrames) throw Failure("GIF selection has more than 300 frames. Lower the frame rate.");
  const auto width = static_cast<std::size_t>(width_);
  const std::uint8_t* pixels = canvas.row(0);
  for (int y = 0; y < height_; ++y, pixels += canvas.stride()) {
    std::uint8_t* out = indices_.data() + static_cast<std::size_t>(y) * width;
    if (transparent_) {
      // Palette matching needs straight colours, and the mask is then read from the same row's
      // alpha. The template numbers give the channel order, which differs between the two
      // branches.
      unpremultiplyRow(pixels, row_.data(), width_);
      quantizer_->quantizeRow<0, 1, 2>(row_.data(), width_, y, out);
      markGifTransparencyRow(out, row_.data(), width);
    } else {
      // The canvas is opaque here, so its premultiplied rows are the colours.
      quantizer_->quantizeRow<2, 1, 0>(pixels, width_, y, out);
    }
  }
  options_.delay = delay;
  // The writer never grows past its capacity; one byte stays free for the trailer.
  try {
    writer_->addFrame(indices_, options_);
  } catch (const Failure&) {
    throw Failure("Joined GIF exceeds the 30 MB output limit.");
  }
  if (writer_->size() >= writer_->capacity() - 1) throw Failure("Joined GIF exceeds the 30 MB output limit.");
  ++frames_;
}

}  // namespace corvelo
