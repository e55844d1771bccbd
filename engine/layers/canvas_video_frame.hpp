#pragma once
// Turns canvases of one size into 8-bit 4:2:0 video frames (BT.709, limited
// range) for a video encoder, reusing one frame unless the encoder still
// holds it.
#include "engine/image/canvas.hpp"
#include "engine/media/ffmpeg_handles.hpp"

namespace corvelo {

class CanvasVideoFrames {
 public:
  CanvasVideoFrames(int width, int height);

  // The canvas's pixels as a frame; valid until the next call.
  AVFrame& convert(const Canvas& canvas);

 private:
  int width_;
  int height_;
  SwsPtr scaler_;
  FramePtr frame_;
};

}  // namespace corvelo
