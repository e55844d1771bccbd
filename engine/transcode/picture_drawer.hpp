#pragma once
// Draws decoded pictures into frames of the output size: fitted by the fit
// rule with high-quality scaling, turned when a rotation has to go into the
// pixels, and converted to 8-bit 4:2:0 (HLG and PQ pictures to BT.709 SDR).
#include <array>
#include <cstdint>
#include <string>

#include "engine/color/hdr_to_sdr.hpp"
#include "engine/media/ffmpeg_handles.hpp"

namespace corvelo {

class PictureDrawer {
 public:
  // `width` × `height` is the output as shown, after `clockwiseRotation`.
  PictureDrawer(int width, int height, std::string fit, int clockwiseRotation);

  // Draws `source` (which keeps its timestamps untouched) and returns the
  // drawn frame. It stays owned by the drawer and is reused on the next call
  // unless an encoder still holds it.
  AVFrame* draw(const AVFrame& source);

  // The colour around a fitted picture, as limited-range Y, U and V (black
  // unless set).
  void setPadding(std::array<std::uint8_t, 3> yuv) { padding_ = yuv; }

 private:
  void prepare(FramePtr& frame, int width, int height);
  void scaleInto(const AVFrame& source, AVFrame& target);
  void drawHdr(int x, int y, int width, int height, AVFrame& target);

  int width_;
  int height_;
  std::string fit_;
  int rotation_;
  SwsPtr scaler_;
  HdrToSdr hdr_;
  FramePtr cropped_;       // a cropped view of the source
  FramePtr unrotated_;     // the fitted picture before it is turned
  FramePtr output_;
  std::array<std::uint8_t, 3> padding_{16, 128, 128};
};

}  // namespace corvelo
