/*
 * Paints the enabled visual layers onto frames in list order, so later ones cover earlier ones.
 * The constructor validates the layers and decodes their pictures once; each draw then skips
 * layers not active at that time and takes the rest from spriteFor, which redraws a sprite only
 * when frame size or text changes. Canvas frames blend the sprite itself, video frames a YUV form
 * kept beside it.
 */
#include "engine/layers/overlay_painter.hpp"

#include "engine/failure.hpp"
#include "engine/image_codecs/picture_decoders.hpp"
#include "engine/image/picture_limits.hpp"
#include "engine/layers/layer_checks.hpp"

namespace corvelo {
namespace {

Canvas decodeOverlayPicture(const MediaFile& file) {
  if (file.bytes->size() > kLayerFileLimit) throw Failure("Overlay images must be smaller than 16 MB.");
  try {
    Canvas picture = decodePicture(*file.bytes);
    // Widened first, as 50000 × 50000 would overflow a 32-bit int.
    if (static_cast<std::int64_t>(picture.width()) * picture.height() > kOverlayPixelLimit) {
      throw Failure("Overlay images must be at most 16 megapixels.");
    }
    return picture;
  } catch (const PictureTooLarge&) {
    throw Failure("Overlay images must be at most 16 megapixels.");
  } catch (const Failure& failure) {
    // Compared as std::string, so the text counts and not the pointer.
    if (std::string(failure.what()) == kUndecodableText) {
      throw Failure("The picture of an image layer could not be decoded.");
    }
    throw;
  }
}

}  // namespace

// A cue's end is exclusive: with cues 1–2 and 2–3, only the second shows at t = 2. Overlapping
// cues become lines in list order.
std::string activeCueText(const std::vector<SubtitleCue>& cues, double t) {
  std::string text;
  // A flag rather than text.empty(), so a first cue with empty text still takes up a line.
  bool first = true;
  for (const SubtitleCue& cue : cues) {
    if (cue.start <= t && t < cue.end) {
      if (!first) text += '\n';
      text += cue.text;
      first = false;
    }
  }
  return text;
}

OverlayPainter::OverlayPainter(const std::vector<Layer>& layers, const LayerFiles* files) {
  validateLayers(layers);
  for (const Layer& layer : layers) {
    if (!layer.enabled || !layer.visual()) continue;
    Prepared prepared;
    prepared.layer = layer;
    if (layer.kind == LayerKind::image) {
      // Decoded here, so a bad picture fails before any frame is drawn.
      prepared.picture = std::make_shared<const Canvas>(decodeOverlayPicture(layerFileOf(layer, files)));
    }
    layers_.push_back(std::move(prepared));
  }
}

const LayerSprite& OverlayPainter::spriteFor(Prepared& prepared, int W, int H, double t) {
  const Layer& layer = prepared.layer;
  std::string text;
  if (layer.kind == LayerKind::text) text = layer.text;
  if (layer.kind == LayerKind::subtitles) text = activeCueText(layer.cues, t);
  // For images the text stays empty, so only the frame size matters.
  if (prepared.hasSprite && prepared.spriteWidth == W && prepared.spriteHeight == H && prepared.spriteText == text) {
    return prepared.sprite;
  }
  prepared.sprite = layer.kind == LayerKind::image ? pictureSprite(layer, *prepared.picture, W, H)
                                                   : textSprite(layer, text, W, H);
  prepared.spriteWidth = W;
  prepared.spriteHeight = H;
  prepared.spriteText = std::move(text);
  prepared.hasSprite = true;
  // Built from the old sprite, so draw has to make it again.
  prepared.yuv.reset();
  return prepared.sprite;
}

void OverlayPainter::draw(Canvas& canvas, double t) {
  for (Prepared& prepared : layers_) {
    if (!prepared.layer.activeAt(t)) continue;
    drawSprite(canvas, spriteFor(prepared, canvas.width(), canvas.height(), t), prepared.layer.opacity);
  }
}

}  // namespace corvelo

namespace corvelo {

void OverlayPainter::draw(AVFrame& frame, double t, AVColorSpace matrix) {
  for (Prepared& prepared : layers_) {
    if (!prepared.layer.activeAt(t)) continue;
    const LayerSprite& sprite = spriteFor(prepared, frame.width, frame.height, t);
    // Opacity and matrix are fixed when this is built, so successive calls must pass the same
    // matrix.
    if (!prepared.yuv) prepared.yuv.emplace(sprite, prepared.layer.opacity, matrix, frame.height);
    prepared.yuv->blend(frame);
  }
}

}  // namespace corvelo
