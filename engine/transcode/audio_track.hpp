#pragma once
// The audio track of a conversion: decoded audio cut to the exact sample at
// both ends of the trim window, mixed to the output's channel count,
// resampled to its rate and encoded.
#include <memory>
#include <vector>

#include "engine/transcode/audio_encoder.hpp"
#include "engine/transcode/linear_resampler.hpp"
#include "engine/transcode/output_muxer.hpp"
#include "engine/transcode/track_pipeline.hpp"
#include "engine/transcode/track_reader.hpp"

namespace corvelo {

// The kept part of the source timeline, in seconds of the container's clock.
struct AudioWindow {
  double start = 0;
  std::optional<double> end;
};

class AudioTrack : public TrackPipeline {
 public:
  // `padStart`: a late first sample is preceded by silence instead of a
  // later timestamp (WAV has none).
  AudioTrack(std::unique_ptr<TrackReader> reader, CodecContextPtr decoder, AudioWindow window,
             std::unique_ptr<AudioEncoder> encoder, bool padStart, OutputMuxer& muxer);
  ~AudioTrack() override;
  AudioTrack(const AudioTrack&) = delete;
  AudioTrack& operator=(const AudioTrack&) = delete;

  const AVCodecContext& encoder() const { return encoder_->context(); }
  void attach(AVStream* stream) { stream_ = stream; }

  void step(const CancelToken& cancel) override;
  bool finished() const override { return finished_; }
  double position() const override { return position_; }
  const AVStream* outputStream() const override { return stream_; }

 private:
  void receiveFrames(const CancelToken& cancel);
  void take(AVFrame& frame);
  void toFloatPlanes(AVFrame& frame);
  void deliver(int from, int count);
  void finish();

  std::unique_ptr<TrackReader> reader_;
  CodecContextPtr decoder_;
  AudioWindow window_;
  std::unique_ptr<AudioEncoder> encoder_;
  bool padStart_;
  OutputMuxer& muxer_;
  AVStream* stream_ = nullptr;
  PacketPtr packet_;
  FramePtr frame_;
  SwrPtr converter_;                 // source sample format → planar float
  AVChannelLayout converterLayout_{};
  int converterFormat_ = -1;
  int converterRate_ = 0;
  FramePtr floats_;                  // the decoded block as planar float
  std::vector<double> gains_;        // output channel × source channel
  int sourceChannels_ = 0;
  int sourceRate_ = 0;
  std::unique_ptr<LinearResampler> resampler_;
  std::vector<std::vector<float>> mixed_;
  std::vector<std::vector<float>> resampled_;
  std::int64_t next_ = 0;            // source sample index of the next decoded sample
  std::int64_t startSample_ = 0;
  std::int64_t endSample_ = 0;
  bool timed_ = false;               // whether the first block has fixed the sample clock
  bool started_ = false;             // whether any sample has been kept
  bool pastEnd_ = false;
  bool finished_ = false;
  double position_ = 0;
};

}  // namespace corvelo
