#include "engine/layers/yuv_sprite.hpp"

#include <algorithm>
#include <cmath>

namespace corvelo {
namespace {

struct Coefficients {
  double kr, kb;
};

Coefficients coefficientsFor(AVColorSpace matrix, int frameHeight) {
  switch (matrix) {
    case AVCOL_SPC_BT709: return {0.2126, 0.0722};
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: return {0.299, 0.114};
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return {0.2627, 0.0593};
    default: return frameHeight >= 720 ? Coefficients{0.2126, 0.0722} : Coefficients{0.299, 0.114};
  }
}

std::uint8_t mixed(std::uint8_t under, float value, float cover) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(under * (1 - cover) + value), 0L, 255L));
}

}  // namespace

YuvSprite::YuvSprite(const LayerSprite& sprite, double opacity, AVColorSpace matrix, int frameHeight) {
  if (!sprite.pixels || !(opacity > 0)) return;
  const Canvas& pixels = *sprite.pixels;
  x_ = sprite.x, y_ = sprite.y, width_ = pixels.width(), height_ = pixels.height();
  const auto [kr, kb] = coefficientsFor(matrix, frameHeight);
  const double kg = 1 - kr - kb;
  const auto o = static_cast<float>(opacity);
  const std::size_t count = static_cast<std::size_t>(width_) * height_;
  luma_.resize(count), lumaCover_.resize(count);
  std::vector<float> blue(count), red(count), gray(count);  // premultiplied, 0–255
  for (int y = 0; y < height_; ++y) {
    const std::uint8_t* row = pixels.row(y);
    for (int x = 0; x < width_; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * width_ + x;
      const float b = row[4 * x] * o, g = row[4 * x + 1] * o, r = row[4 * x + 2] * o, a = row[4 * x + 3] * o / 255;
      gray[i] = static_cast<float>(kr * r + kg * g + kb * b);
      blue[i] = b, red[i] = r;
      luma_[i] = 16 * a + gray[i] * 219 / 255;
      lumaCover_[i] = a;
    }
  }
  // Chroma samples on the frame's grid: sample (cx, cy) covers frame pixels
  // 2cx…2cx+1 and 2cy…2cy+1.
  cx_ = x_ / 2, cy_ = y_ / 2;
  cwidth_ = (x_ + width_ + 1) / 2 - cx_, cheight_ = (y_ + height_ + 1) / 2 - cy_;
  const std::size_t chroma = static_cast<std::size_t>(cwidth_) * cheight_;
  cb_.assign(chroma, 0), cr_.assign(chroma, 0), chromaCover_.assign(chroma, 0);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * width_ + x;
      const std::size_t c = static_cast<std::size_t>((y_ + y) / 2 - cy_) * cwidth_ + ((x_ + x) / 2 - cx_);
      const float a = lumaCover_[i] / 4;
      cb_[c] += static_cast<float>(128 * a + (blue[i] - gray[i]) * 224 / 255 / (2 * (1 - kb)) / 4);
      cr_[c] += static_cast<float>(128 * a + (red[i] - gray[i]) * 224 / 255 / (2 * (1 - kr)) / 4);
      chromaCover_[c] += a;
    }
  }
}

void YuvSprite::blend(AVFrame& frame) const {
  const int right = std::min(x_ + width_, frame.width), bottom = std::min(y_ + height_, frame.height);
  for (int y = std::max(0, y_); y < bottom; ++y) {
    std::uint8_t* row = frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0];
    const std::size_t from = static_cast<std::size_t>(y - y_) * width_;
    for (int x = std::max(0, x_); x < right; ++x) {
      const std::size_t i = from + (x - x_);
      if (lumaCover_[i] > 0) row[x] = mixed(row[x], luma_[i], lumaCover_[i]);
    }
  }
  const int chromaRight = std::min(cx_ + cwidth_, (frame.width + 1) / 2);
  const int chromaBottom = std::min(cy_ + cheight_, (frame.height + 1) / 2);
  for (int y = std::max(0, cy_); y < chromaBottom; ++y) {
    std::uint8_t* u = frame.data[1] + static_cast<std::ptrdiff_t>(y) * frame.linesize[1];
    std::uint8_t* v = frame.data[2] + static_cast<std::ptrdiff_t>(y) * frame.linesize[2];
    const std::size_t from = static_cast<std::size_t>(y - cy_) * cwidth_;
    for (int x = std::max(0, cx_); x < chromaRight; ++x) {
      const std::size_t c = from + (x - cx_);
      if (chromaCover_[c] <= 0) continue;
      u[x] = mixed(u[x], cb_[c], chromaCover_[c]);
      v[x] = mixed(v[x], cr_[c], chromaCover_[c]);
    }
  }
}

}  // namespace corvelo
