#include "engine/transcode/video_track.hpp"

#include <algorithm>
#include <limits>

#include "engine/failure.hpp"

namespace corvelo {
namespace {

constexpr int kDamagedFramesInARow = 64;
// Frames shown this long before the trim start cannot be the one on screen at
// the start, unless the source leaves gaps longer than this between frames.
constexpr double kRunUpMarginSeconds = 1;

}  // namespace

void throwIfCancelled(const CancelToken& cancel) {
  if (cancel.cancelled()) throw Cancelled("Conversion has been canceled.");
}

VideoTrack::VideoTrack(std::unique_ptr<TrackReader> reader, CodecContextPtr decoder, TrimWindow window,
                       std::unique_ptr<PictureDrawer> drawer, bool alwaysDraw, OutputMuxer& muxer,
                       const VideoEncoderSettings& encoderSettings)
    : reader_(std::move(reader)),
      decoder_(std::move(decoder)),
      window_(window),
      drawer_(std::move(drawer)),
      hdrSignal_(hdrSignalOf(*reader_->stream())),
      alwaysDraw_(alwaysDraw),
      muxer_(muxer),
      packet_(makePacket()) {
  encoder_ = VideoEncoder::open(encoderSettings, [this](AVPacket& packet) {
    muxer_.write(stream_, packet, encoder_->context().time_base);
  });
}

void VideoTrack::step(const CancelToken& cancel) {
  if (finished_) return;
  const std::int64_t margin =
      static_cast<std::int64_t>(kRunUpMarginSeconds / av_q2d(reader_->stream()->time_base));
  const std::int64_t skipBefore = window_.start > margin ? window_.start - margin : std::numeric_limits<std::int64_t>::min();
  const DecoderFeed fed = feedDecoder(*reader_, *decoder_, *packet_, pastEnd_, "Video decoding failed.", skipBefore);
  if (fed != DecoderFeed::ended) receiveFrames(cancel);
  if (fed != DecoderFeed::packet) finish();
}

void VideoTrack::receiveFrames(const CancelToken& cancel) {
  int damaged = 0;
  while (!pastEnd_) {
    FramePtr frame = makeFrame();
    const int result = avcodec_receive_frame(decoder_.get(), frame.get());
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
    // A damaged frame is skipped; a decoder that keeps failing has given up.
    if (result == AVERROR_INVALIDDATA && ++damaged < kDamagedFramesInARow) continue;
    if (result < 0) throw Failure("Video decoding failed.");
    throwIfCancelled(cancel);
    adoptHdrSignal(*frame, hdrSignal_);
    take(std::move(frame));
  }
}

// Frames come out in presentation order. Each one settles the duration of
// the frame before it.
void VideoTrack::take(FramePtr frame) {
  const std::int64_t time = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
  if (time == AV_NOPTS_VALUE) return;
  frame->pts = time;
  position_ = static_cast<double>(time - window_.start) * av_q2d(reader_->stream()->time_base);
  if (held_) {
    const std::int64_t duration = time - held_->pts;
    if (duration <= 0) {
      // Two frames at the same time: the later one is shown.
      held_ = std::move(frame);
      return;
    }
    lastDuration_ = duration;
    emit(*held_, held_->pts, time);
  }
  held_ = std::move(frame);
  if (time >= window_.end) {
    held_.reset();
    pastEnd_ = true;
  }
}

void VideoTrack::emit(AVFrame& frame, std::int64_t start, std::int64_t end) {
  if (end <= window_.start || start >= window_.end) return;
  const std::int64_t shownFrom = std::max(start, window_.start) - window_.start;
  const std::int64_t shownTo = std::min(end, window_.end) - window_.start;
  const AVCodecContext& encoder = encoder_->context();
  const bool squarePixels = frame.sample_aspect_ratio.num == 0 || frame.sample_aspect_ratio.num == frame.sample_aspect_ratio.den;
  const bool asDecoded = !alwaysDraw_ && frame.format == AV_PIX_FMT_YUV420P && !isHdrFrame(frame) && frame.width == encoder.width &&
                         frame.height == encoder.height && squarePixels;
  AVFrame* picture = asDecoded ? &frame : drawer_->draw(frame);
  encoder_->encode(*picture, shownFrom, shownTo - shownFrom);
}

void VideoTrack::finish() {
  if (held_) {
    // The last frame lasts as its packet said, else as long as the one before.
    const std::int64_t duration = held_->pkt_duration > 0 ? held_->pkt_duration : lastDuration_;
    emit(*held_, held_->pts, held_->pts + std::max<std::int64_t>(duration, 1));
    held_.reset();
  }
  encoder_->finish();
  finished_ = true;
  position_ = std::numeric_limits<double>::infinity();
}

}  // namespace corvelo
