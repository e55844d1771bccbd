/*
 * Converts a premultiplied sprite once into limited-range YUV and then lays it over as many frames
 * as needed with integer arithmetic. The constructor works in floating point, gathers chroma on
 * the frame's 2 × 2 grid and stores fixed-point values beside the share of the frame that stays
 * visible. `blend` clips that to the frame and runs the same row loop over all three planes. The
 * chroma grid depends on the sprite's position, so a sprite that moves needs a new object.
 */
#include "engine/layers/yuv_sprite.hpp"

#include <algorithm>
#include <cmath>

namespace corvelo {
namespace {

// The weights of red and blue in luma; green takes the rest, 1 − kr − kb.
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
    // Any other matrix, unspecified included, is guessed from the height, counting 720 lines as
    // high definition.
    default: return frameHeight >= 720 ? Coefficients{0.2126, 0.0722} : Coefficients{0.299, 0.114};
  }
}

// Blending runs in 15-bit fixed point: out = (under · kept + value) / 2^15,
// where `kept` is the part of the frame left showing and `value` the
// sprite's premultiplied sample. A bare pixel keeps the frame exactly.
constexpr int kShift = 15;
constexpr float kOne = 1 << kShift;

std::vector<std::uint16_t> keptOf(const std::vector<float>& cover) {
  std::vector<std::uint16_t> kept(cover.size());
  for (std::size_t i = 0; i < cover.size(); ++i) {
    // Full coverage gives 0 and none gives 32768, which still fits 16 unsigned bits but would not
    // fit signed ones.
    kept[i] = static_cast<std::uint16_t>(std::lround((1 - std::clamp(cover[i], 0.0f, 1.0f)) * kOne));
  }
  return kept;
}

// Half a step is added here once, so blending only shifts.
std::vector<std::uint32_t> fixedOf(const std::vector<float>& value) {
  std::vector<std::uint32_t> fixed(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    // The extra 2^14 makes the later shift round to nearest.
    fixed[i] = static_cast<std::uint32_t>(std::lround(std::clamp(value[i], 0.0f, 255.0f) * kOne)) + (1u << (kShift - 1));
  }
  return fixed;
}

// A premultiplied value never exceeds 255 times its coverage, so the sum
// stays below 256 · 2^15 and needs no clamp; the loop vectorizes.
void blendRow(std::uint8_t* __restrict row, const std::uint32_t* __restrict value,
              const std::uint16_t* __restrict kept, int count) {
  for (int x = 0; x < count; ++x) {
    // With nothing on top, a frame value of 100 gives (100 · 32768 + 16384) >> 15 = 100,
    // unchanged.
    row[x] = static_cast<std::uint8_t>((row[x] * static_cast<std::uint32_t>(kept[x]) + value[x]) >> kShift);
  }
}

}  // namespace

YuvSprite::YuvSprite(const LayerSprite& sprite, double opacity, AVColorSpace matrix, int frameHeight) {
  // Written as a negation so that a NaN opacity is refused as well. The sizes then stay 0 and
  // `blend` has nothing to loop over.
  if (!sprite.pixels || !(opacity > 0)) return;
  const Canvas& pixels = *sprite.pixels;
  x_ = sprite.x, y_ = sprite.y, width_ = pixels.width(), height_ = pixels.height();
  const auto [kr, kb] = coefficientsFor(matrix, frameHeight);
  const double kg = 1 - kr - kb;
  const auto o = static_cast<float>(opacity);
  const std::size_t count = static_cast<std::size_t>(width_) * height_;
  std::vector<float> luma(count), lumaCover(count);
  std::vector<float> blue(count), red(count), gray(count);  // premultiplied, 0–255
  for (int y = 0; y < height_; ++y) {
    const std::uint8_t* row = pixels.row(y);
    for (int x = 0; x < width_; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * width_ + x;
      // Samples are read as blue, green, red, alpha. Opacity scales all four alike, so the colour
      // stays premultiplied; only alpha is brought to 0–1.
      const float b = row[4 * x] * o, g = row[4 * x + 1] * o, r = row[4 * x + 2] * o, a = row[4 * x + 3] * o / 255;
      gray[i] = static_cast<float>(kr * r + kg * g + kb * b);
      blue[i] = b, red[i] = r;
      // The offset of 16 is weighted by coverage like the colour. Opaque white gives 16 + 219 =
      // 235, and white at half coverage 8 + 109.5 = 117.5.
      luma[i] = 16 * a + gray[i] * 219 / 255;
      lumaCover[i] = a;
    }
  }
  // Chroma samples on the frame's grid: sample (cx, cy) covers frame pixels
  // 2cx…2cx+1 and 2cy…2cy+1.
  cx_ = x_ / 2, cy_ = y_ / 2;
  // Rounded up so that a half-covered block at the edge is included: x = 3 and width 4 touch
  // pixels 3–6, hence samples 1–3.
  cwidth_ = (x_ + width_ + 1) / 2 - cx_, cheight_ = (y_ + height_ + 1) / 2 - cy_;
  const std::size_t chroma = static_cast<std::size_t>(cwidth_) * cheight_;
  std::vector<float> cb(chroma, 0), cr(chroma, 0), chromaCover(chroma, 0);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * width_ + x;
      const std::size_t c = static_cast<std::size_t>((y_ + y) / 2 - cy_) * cwidth_ + ((x_ + x) / 2 - cx_);
      // Each pixel counts for a quarter of its block, so a single opaque pixel in a block covers a
      // chroma sample by 0.25.
      const float a = lumaCover[i] / 4;
      // 128 is neutral chroma, again weighted by coverage. In BT.709, opaque blue of 255 has gray
      // 18.4, so the difference gives 236.6 · 224 / 255 / 1.8556 = 112 and the four pixels sum to
      // 240.
      cb[c] += static_cast<float>(128 * a + (blue[i] - gray[i]) * 224 / 255 / (2 * (1 - kb)) / 4);
      cr[c] += static_cast<float>(128 * a + (red[i] - gray[i]) * 224 / 255 / (2 * (1 - kr)) / 4);
      chromaCover[c] += a;
    }
  }
  luma_ = fixedOf(luma), lumaKept_ = keptOf(lumaCover);
  cb_ = fixedOf(cb), cr_ = fixedOf(cr), chromaKept_ = keptOf(chromaCover);
}

// Writes into the frame's own planes, so its buffers must be writable.
void YuvSprite::blend(AVFrame& frame) const {
  const int left = std::max(0, x_), right = std::min(x_ + width_, frame.width);
  for (int y = std::max(0, y_); y < std::min(y_ + height_, frame.height) && left < right; ++y) {
    // Skips the rows and columns of the sprite that lie above or left of the frame.
    const std::size_t from = static_cast<std::size_t>(y - y_) * width_ + (left - x_);
    blendRow(frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0] + left, &luma_[from],
             &lumaKept_[from], right - left);
  }
  // The chroma planes of a frame with an odd width or height have one extra sample for the last
  // pixel, hence the rounding up.
  const int chromaLeft = std::max(0, cx_), chromaRight = std::min(cx_ + cwidth_, (frame.width + 1) / 2);
  const int chromaBottom = std::min(cy_ + cheight_, (frame.height + 1) / 2);
  for (int y = std::max(0, cy_); y < chromaBottom && chromaLeft < chromaRight; ++y) {
    const std::size_t from = static_cast<std::size_t>(y - cy_) * cwidth_ + (chromaLeft - cx_);
    const int count = chromaRight - chromaLeft;
    // Cb and Cr sit on the same grid and therefore share one coverage.
    blendRow(frame.data[1] + static_cast<std::ptrdiff_t>(y) * frame.linesize[1] + chromaLeft, &cb_[from],
             &chromaKept_[from], count);
    blendRow(frame.data[2] + static_cast<std::ptrdiff_t>(y) * frame.linesize[2] + chromaLeft, &cr_[from],
             &chromaKept_[from], count);
  }
}

}  // namespace corvelo
