#pragma once
// The audio encoder of an output: AAC-LC for MP4 and M4A, Opus for WebM and
// Ogg, signed 16-bit little-endian PCM for WAV. It takes planar float
// samples in blocks of any length and cuts them into the encoder's frames.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

extern "C" {
#include <libavutil/audio_fifo.h>
}

#include "engine/media/ffmpeg_handles.hpp"

namespace corvelo {

struct AudioFifoFree {
  void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoFree>;

class AudioEncoder {
 public:
  using PacketOut = std::function<void(AVPacket&)>;

  // Nothing when this machine cannot encode the format's codec at this rate
  // and channel count.
  static std::unique_ptr<AudioEncoder> open(const std::string& format, int sampleRate, int channels,
                                            std::optional<double> bitrate, bool globalHeader, PacketOut out);

  const AVCodecContext& context() const { return *encoder_; }
  int sampleRate() const { return encoder_->sample_rate; }
  int channels() const { return encoder_->ch_layout.nb_channels; }

  // Sets the time (in samples) of the first sample to come.
  void startAt(std::int64_t sample) { nextPts_ = sample; }
  // Takes `count` samples per channel, one float plane per channel.
  void write(const float* const* planes, int count);
  // Appends `count` samples of silence.
  void writeSilence(int count);
  // Encodes what is left and drains the encoder.
  void finish();

 private:
  AudioEncoder(CodecContextPtr encoder, PacketOut out);
  void encodeFrames(bool partialLast);
  void drain();

  CodecContextPtr encoder_;
  PacketOut out_;
  AudioFifoPtr fifo_;
  FramePtr planar_;   // samples read from the queue, planar float
  FramePtr frame_;    // the same in the encoder's sample format
  PacketPtr packet_;
  int frameSize_ = 0;
  std::int64_t nextPts_ = 0;
};

}  // namespace corvelo
