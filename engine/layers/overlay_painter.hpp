#pragma once
// A layer list made ready for drawing for one render (one picture, one GIF,
// one sequence, one export): checked, with the pictures of its enabled image
// layers decoded once. draw() paints the visual layers active at a time, in
// list order, onto a frame. Captions are shaped once per text and frame
// size, not once per frame. Everything is released with the painter.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/image/canvas.hpp"
#include "engine/layers/layer.hpp"
#include "engine/layers/layer_files.hpp"
#include "engine/layers/layer_sprite.hpp"
#include "engine/layers/yuv_sprite.hpp"

namespace corvelo {

inline constexpr std::int64_t kOverlayPixelLimit = 16'000'000;

class OverlayPainter {
 public:
  // Checks the list (validateLayers) and decodes the pictures. Fails with
  // "Overlay images must be smaller than 16 MB.", "Overlay images must be
  // at most 16 megapixels.", "The picture of an image layer could not be
  // decoded." or the missing file's sentence of layerFileOf.
  OverlayPainter(const std::vector<Layer>& layers, const LayerFiles* files);

  // Whether any enabled visual layer is there to draw.
  bool empty() const { return layers_.empty(); }

  // Paints every enabled visual layer active at `t` (seconds on the layers'
  // timeline) on `canvas`. Not for use from two threads at once.
  void draw(Canvas& canvas, double t);

  // The same on an 8-bit 4:2:0 video frame whose colours follow `matrix`.
  void draw(AVFrame& frame, double t, AVColorSpace matrix);

 private:
  struct Prepared {
    Layer layer;
    std::shared_ptr<const Canvas> picture;  // image layers
    // The last sprite drawn and what it was drawn for.
    LayerSprite sprite;
    int spriteWidth = 0;
    int spriteHeight = 0;
    std::string spriteText;
    bool hasSprite = false;
    std::optional<YuvSprite> yuv;  // the sprite made ready for video frames
  };
  const LayerSprite& spriteFor(Prepared& prepared, int W, int H, double t);

  std::vector<Prepared> layers_;
};

// The texts of the cues active at `t` (start ≤ t < end), joined with LF.
std::string activeCueText(const std::vector<SubtitleCue>& cues, double t);

}  // namespace corvelo
