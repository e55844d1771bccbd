#pragma once
// A layer sprite made ready to blend straight into 8-bit 4:2:0 video frames
// (limited range): its premultiplied luma and chroma with their coverage,
// the chroma averaged over each 2 × 2 block of the frame's grid.
#include <cstdint>
#include <vector>

#include "engine/layers/layer_sprite.hpp"
#include "engine/media/ffmpeg_handles.hpp"

namespace corvelo {

class YuvSprite {
 public:
  // `matrix` picks the BT.709 or BT.601 coefficients (BT.709 when
  // unspecified for pictures 720 lines high or more).
  YuvSprite(const LayerSprite& sprite, double opacity, AVColorSpace matrix, int frameHeight);

  // Blends over the frame (YUV 4:2:0, 8 bits) at the sprite's place.
  void blend(AVFrame& frame) const;

 private:
  int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  int cx_ = 0, cy_ = 0, cwidth_ = 0, cheight_ = 0;
  // Premultiplied values and the part of the frame left showing, in fixed
  // point: per pixel for luma, per chroma sample for Cb and Cr.
  std::vector<std::uint32_t> luma_, cb_, cr_;
  std::vector<std::uint16_t> lumaKept_, chromaKept_;
};

}  // namespace corvelo
