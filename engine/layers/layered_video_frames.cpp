/*
 * Serves source pictures for rising times while decoding the track once. The constructor finds the
 * video track and the timeline's origin with a first input, then opens a reader, a decoder and a
 * drawer and seeks to before the start. frameAt keeps two frames, the one showing and the one
 * after it, and steps forward through decodeNext until the later one is not yet due.
 */
#include "engine/layers/layered_video_frames.hpp"

#include "engine/failure.hpp"
#include "engine/probe/container_format.hpp"
#include "engine/transcode/source_rotation.hpp"
#include "engine/transcode/track_pipeline.hpp"

namespace corvelo {
namespace {

// decodeNext counts from zero on each call: 63 damaged frames are skipped and the 64th fails.
constexpr int kDamagedFramesInARow = 64;
constexpr const char* kDecodeFailed = "Video decoding failed.";

}  // namespace

LayeredVideoFrames::LayeredVideoFrames(std::span<const std::uint8_t> file, double start, int width, int height,
                                       std::string fit)
    : packet_(makePacket()) {
  const auto container = recognizeContainer(file);
  const AVInputFormat* demuxer = container ? av_find_input_format(demuxerName(*container)) : nullptr;
  MemoryInput probe(file, demuxer);
  avformat_find_stream_info(probe.get(), nullptr);
  const int index = primaryStream(probe.get(), AVMEDIA_TYPE_VIDEO);
  if (index < 0) throw Failure("Video export requires a video track.");
  // The source timeline starts with the earliest track, as for any conversion.
  origin_ = probe->start_time != AV_NOPTS_VALUE && probe->start_time > 0
                ? static_cast<double>(probe->start_time) / AV_TIME_BASE
                : 0.0;
  reader_ = std::make_unique<TrackReader>(file, demuxer, index, origin_);
  const AVStream& stream = *reader_->stream();
  decoder_ = openDecoder(stream);
  if (!decoder_) throw Failure(kDecodeFailed);
  // Seconds per timestamp unit, used by timeOf.
  tick_ = av_q2d(stream.time_base);
  const ColourTags tags = outputColourTags(stream);
  primaries_ = tags.primaries;
  transfer_ = tags.transfer;
  matrix_ = tags.matrix;
  hdrSignal_ = hdrSignalOf(stream);
  drawer_ = std::make_unique<PictureDrawer>(width, height, std::move(fit), sourceRotation(stream));
  reader_->seekBefore(start);
}

// With a 1/90000 time base and an origin of 0.2, a pts of 45000 gives 0.5 − 0.2 = 0.3 s.
double LayeredVideoFrames::timeOf(const AVFrame& frame) const {
  return static_cast<double>(frame.pts) * tick_ - origin_;
}

// Decodes the next frame into next_; false at the end of the track.
bool LayeredVideoFrames::decodeNext(const CancelToken& cancel) {
  int damaged = 0;
  while (true) {
    FramePtr frame = makeFrame();
    const int result = avcodec_receive_frame(decoder_.get(), frame.get());
    if (result >= 0) {
      const std::int64_t time =
          frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
      // A frame without a time cannot be placed by frameAt, so it is dropped.
      if (time == AV_NOPTS_VALUE) continue;
      frame->pts = time;
      adoptHdrSignal(*frame, hdrSignal_);
      next_ = std::move(frame);
      return true;
    }
    if (result == AVERROR_EOF) return false;
    // A damaged frame is skipped; a decoder that keeps failing has given up.
    if (result == AVERROR_INVALIDDATA && ++damaged < kDamagedFramesInARow) continue;
    // EAGAIN means the decoder wants another packet.
    if (result != AVERROR(EAGAIN)) throw Failure(kDecodeFailed);
    if (cancel.cancelled()) throw Cancelled("Cancelled");
    // The end was already passed on, so no more input can come.
    if (ended_) return false;
    ended_ = feedDecoder(*reader_, *decoder_, *packet_, false, kDecodeFailed) != DecoderFeed::packet;
  }
}

// For frames at 0, 0.04 and 0.08, asking for 0.05 shows the one at 0.04 and keeps 0.08 waiting.
// After the track's end the last frame stays.
AVFrame& LayeredVideoFrames::frameAt(double seconds, const CancelToken& cancel) {
  if (!next_ && !shown_ && !decodeNext(cancel)) throw Failure("No frame at this time.");
  // Step forward while the frame after the shown one is due.
  while (next_ && (!shown_ || timeOf(*next_) <= seconds)) {
    shown_ = std::move(next_);
    if (!decodeNext(cancel)) next_.reset();
  }
  // Drawn again on each call, even for an unchanged frame, as the caller may have painted on the
  // last result.
  return *drawer_->draw(*shown_);
}

}  // namespace corvelo
