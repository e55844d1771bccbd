#pragma once
// The video track of a conversion: frames from the first one showing at the
// trim start up to the trim end, each keeping its own duration (cut at the
// window's edges), drawn to the output size when needed and encoded.
#include <memory>
#include <optional>

#include "engine/color/hdr_signal.hpp"
#include "engine/transcode/output_muxer.hpp"
#include "engine/transcode/picture_drawer.hpp"
#include "engine/transcode/track_pipeline.hpp"
#include "engine/transcode/track_reader.hpp"
#include "engine/transcode/video_encoder.hpp"

namespace corvelo {

class VideoTrack : public TrackPipeline {
 public:
  // `drawer` makes frames of the encoder's size; frames already of that size
  // in 8-bit 4:2:0 with square pixels go to the encoder as decoded unless
  // `alwaysDraw` (a rotation that has to go into the pixels).
  VideoTrack(std::unique_ptr<TrackReader> reader, CodecContextPtr decoder, TrimWindow window,
             std::unique_ptr<PictureDrawer> drawer, bool alwaysDraw, OutputMuxer& muxer,
             const VideoEncoderSettings& encoderSettings);

  // Nothing when the encoder cannot be opened.
  bool ready() const { return encoder_ != nullptr; }
  const AVCodecContext& encoder() const { return encoder_->context(); }
  void attach(AVStream* stream) { stream_ = stream; }

  void step(const CancelToken& cancel) override;
  bool finished() const override { return finished_; }
  double position() const override { return position_; }
  const AVStream* outputStream() const override { return stream_; }

 private:
  void receiveFrames(const CancelToken& cancel);
  void take(FramePtr frame);
  void emit(AVFrame& frame, std::int64_t start, std::int64_t end);
  void finish();

  std::unique_ptr<TrackReader> reader_;
  CodecContextPtr decoder_;
  TrimWindow window_;
  std::unique_ptr<PictureDrawer> drawer_;
  std::optional<HdrSignal> hdrSignal_;  // the source's, for frames that leave it out
  bool alwaysDraw_;
  OutputMuxer& muxer_;
  AVStream* stream_ = nullptr;
  std::unique_ptr<VideoEncoder> encoder_;
  PacketPtr packet_;
  FramePtr held_;                   // the latest frame, waiting for the next one to tell its duration
  std::int64_t lastDuration_ = 0;
  bool pastEnd_ = false;
  bool finished_ = false;
  double position_ = 0;
};

}  // namespace corvelo
