/*
 * Prepares one item's picture source in the constructor and serves frames from it by time. Still
 * and sound-only items fill kept_ once, a GIF refills it as its shown frame changes, and both
 * leave through handOut. A video bypasses kept_ and comes straight from its own reader.
 */
#include "engine/join/join_video_frames.hpp"

#include "engine/failure.hpp"

namespace corvelo {
namespace {

std::string noFramesText(const JoinItem& item) {
  return "No video frames decoded from " + item.source.file.name + ".";
}

}  // namespace

JoinVideoFrames::JoinVideoFrames(const JoinItem& item, const OutputGeometry& canvas, Rgb background,
                                 double sourceStart, bool painted)
    : item_(item), canvas_(canvas), background_(background), painted_(painted) {
  const SourceFacts& facts = item.source.facts;
  if (facts.kind == SourceKind::audio) {
    // Sound-only items show a black canvas.
    prepareYuvFrame(kept_, canvas.width, canvas.height);
    fillYuvFrame(*kept_, Rgb{});
  } else if (isStillImage(facts)) {
    Canvas still = renderJoinedStill(item, canvas);
    // The background has to go in before the conversion, since the 4:2:0 frame carries no alpha.
    still.fillUnder(background);
    CanvasToYuv(canvas.width, canvas.height).convert(still, kept_);
  } else if (isAnimatedGif(facts)) {
    gif_ = openGifSource(item.source.file);
    gifFrame_.emplace(1, 1);
    drawn_.emplace(canvas.width, canvas.height);
    toYuv_.emplace(canvas.width, canvas.height);
  } else {
    try {
      video_ = std::make_unique<LayeredVideoFrames>(item.source.file.view(), sourceStart, canvas.width,
                                                    canvas.height, canvas.fit);
    } catch (const Failure&) {
      throw Failure(noFramesText(item));
    }
  }
}

// The copy is made afresh on each call: one kept picture may serve many times, and layers painted
// for one of them would otherwise still be there for the next.
AVFrame& JoinVideoFrames::handOut() {
  if (!painted_) return *kept_;
  prepareYuvFrame(work_, canvas_.width, canvas_.height);
  if (av_frame_copy(work_.get(), kept_.get()) < 0) throw Failure("Video frames could not be resized.");
  return *work_;
}

AVFrame& JoinVideoFrames::frameAt(double seconds, const CancelToken& cancel) {
  if (video_) {
    try {
      return video_->frameAt(seconds, cancel);
    } catch (const Failure&) {
      throw Failure(noFramesText(item_));
    }
  }
  if (gif_) {
    const double at = seconds + kGifLookupSlack;
    const int shown = gif_->frameAt(at);
    // gifShown_ starts at -1, so a first index of 0 already counts as a change and gets drawn.
    if (shown != gifShown_) {
      gif_->draw(*gifFrame_, at);
      // The canvas is reused, so without this fill the previous frame would remain wherever the
      // new one is transparent or does not reach.
      drawn_->fill(background_);
      drawFitted(*drawn_, *gifFrame_, canvas_.fit);
      toYuv_->convert(*drawn_, kept_);
      gifShown_ = shown;
    }
  }
  return handOut();
}

}  // namespace corvelo
