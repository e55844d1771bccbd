/*
 * Draws one joined item's picture for a given time onto a canvas. The constructor prepares what
 * can be reused, a still rendered once or an opened GIF; draw then resets the canvas and puts the
 * current picture over it. The item is held by reference and must outlive this object.
 */
#include "engine/join/join_canvas_frames.hpp"

#include "engine/failure.hpp"
#include "engine/image/video_frame.hpp"
#include "engine/layers/cairo_handles.hpp"

namespace corvelo {

JoinCanvasFrames::JoinCanvasFrames(const JoinItem& item, const OutputGeometry& canvas, Rgb background,
                                   bool transparent)
    : item_(item), frame_(canvas), background_(background), transparent_(transparent) {
  const SourceFacts& facts = item.source.facts;
  soundOnly_ = facts.kind == SourceKind::audio;
  if (isStillImage(facts)) {
    still_.emplace(renderJoinedStill(item, canvas));
  } else if (isAnimatedGif(facts)) {
    gif_ = openGifSource(item.source.file);
    gifFrame_.emplace(1, 1);
  }
}

void JoinCanvasFrames::draw(Canvas& canvas, double seconds) {
  if (soundOnly_) {
    canvas.fill(Rgb{});  // sound-only items show black, even on a transparent GIF
    return;
  }
  if (transparent_) {
    const CairoContextPtr context(cairo_create(canvas.surface()));
    // Painting a transparent colour the normal way would leave the previous picture visible; CLEAR
    // really sets the pixels to zero.
    cairo_set_operator(context.get(), CAIRO_OPERATOR_CLEAR);
    cairo_paint(context.get());
  } else {
    canvas.fill(background_);
  }
  if (still_) {
    // The still was rendered at the canvas size with its fit applied, so it is not fitted again.
    canvas.drawPicture(*still_, 0, 0, canvas.width(), canvas.height());
    return;
  }
  if (gif_) {
    gif_->draw(*gifFrame_, seconds + kGifLookupSlack);
    drawFitted(canvas, *gifFrame_, frame_.fit);
    return;
  }
  try {
    const Canvas picture = renderVideoFrame(item_.source.file.bytes, seconds, item_.source.facts.duration);
    drawFitted(canvas, picture, frame_.fit);
  } catch (const Failure&) {
    throw Failure("No video frames decoded from " + item_.source.file.name + ".");
  }
}

}  // namespace corvelo
