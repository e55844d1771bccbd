#pragma once
// The pictures of one joined segment for a video output, at the canvas size
// in 8-bit 4:2:0: a video's frames decoded forward from one reader kept
// open for the segment, an animated GIF's frame by time (converted only
// when the shown frame changes), a still image drawn once, and the plain
// canvas behind a sound-only item.
#include <memory>
#include <optional>

#include "engine/gif/gif_source.hpp"
#include "engine/join/join_canvas.hpp"
#include "engine/join/join_media.hpp"
#include "engine/layers/layered_video_frames.hpp"

namespace corvelo {

class JoinVideoFrames {
 public:
  // `painted`: the caller paints layers on the frames it gets, so kept
  // pictures are handed out as copies. Fails with "No video frames decoded
  // from {name}." when a video cannot be read.
  JoinVideoFrames(const JoinItem& item, const OutputGeometry& canvas, Rgb background, double sourceStart,
                  bool painted);

  // The picture showing at `seconds` on the item's timeline; valid until
  // the next call. Times must not go backwards.
  AVFrame& frameAt(double seconds, const CancelToken& cancel);

  // The matrix the frames' colours follow, for painting layers on them.
  AVColorSpace matrix() const { return video_ ? video_->matrix() : kJoinCanvasMatrix; }

 private:
  AVFrame& handOut();

  const JoinItem& item_;
  OutputGeometry canvas_;
  Rgb background_;
  bool painted_;
  std::unique_ptr<LayeredVideoFrames> video_;
  std::shared_ptr<GifSource> gif_;
  std::optional<Canvas> gifFrame_;  // the GIF's own picture
  std::optional<Canvas> drawn_;     // the GIF's picture on the canvas
  std::optional<CanvasToYuv> toYuv_;
  int gifShown_ = -1;
  FramePtr kept_;  // the picture of a still, a sound-only item or the GIF's current frame
  FramePtr work_;  // a copy of it to paint on
};

}  // namespace corvelo
