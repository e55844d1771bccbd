#pragma once
// The GIF being written by a join: canvases quantised to the fixed palette
// and written full-screen with their delays, into a buffer with a ceiling.
#include <optional>

#include "engine/gif/gif_quantize.hpp"
#include "engine/gif/gif_writer.hpp"
#include "engine/image/canvas.hpp"
#include "engine/settings/output_settings.hpp"

namespace corvelo {

class JoinGifOutput {
 public:
  // Colours, dither and looping come from `gif`. Fails with the palette's
  // and the loop count's sentences.
  JoinGifOutput(int width, int height, const OutputSettings& gif, bool transparent, std::size_t capacity);

  // Writes the canvas shown for `delay` hundredths of a second. Fails with
  // "GIF selection has more than 300 frames. Lower the frame rate." for a
  // 301st frame and "Joined GIF exceeds the 30 MB output limit." when the
  // buffer is full.
  void add(const Canvas& canvas, int delay);
  int frames() const { return frames_; }

  Bytes finish() { return writer_->finish(); }

 private:
  int width_;
  int height_;
  bool transparent_;
  std::optional<GifWriter> writer_;
  std::optional<GifQuantizer> quantizer_;
  GifFrameOptions options_;
  Bytes indices_;
  Bytes row_;
  int frames_ = 0;
};

}  // namespace corvelo
