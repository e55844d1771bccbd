#pragma once
// An offline render target: decoded blocks of a source go in, and out come
// exactly `frames` frames of planar float audio from `start` seconds on, at
// the output's rate and channel count. Channels are mixed by the standard
// down- and up-mix rules (two to one: the mean; one to two: the same signal
// on both); where the source ends early the rest is silence.
#include <cstdint>
#include <vector>

#include "engine/media/ffmpeg_handles.hpp"

namespace corvelo {

class PcmRender {
 public:
  PcmRender(double start, int channels, int rate, std::int64_t frames);
  ~PcmRender();
  PcmRender(const PcmRender&) = delete;
  PcmRender& operator=(const PcmRender&) = delete;

  // Takes the source's next decoded block (blocks follow each other without
  // gaps, the first at 0 s). Answers false once every frame is rendered, so
  // decoding can stop there.
  bool add(const AVFrame& block);
  // The rendered channels, each `frames` long.
  std::vector<std::vector<float>> finish();

 private:
  void prepareConverter(const AVFrame& block);
  void convert(const std::uint8_t* const* planes, int count);
  void flush();

  double start_;
  int channels_;
  int rate_;
  std::int64_t frames_;
  std::int64_t written_ = 0;
  std::vector<std::vector<float>> out_;
  std::vector<std::uint8_t*> outPlanes_;
  std::vector<const std::uint8_t*> inPlanes_;
  SwrPtr converter_;
  AVChannelLayout inLayout_{};
  int inFormat_ = -1;
  int inRate_ = 0;
  double segmentStart_ = 0;          // seconds of source before the current input format
  std::int64_t segmentSamples_ = 0;  // samples taken in the current input format
};

}  // namespace corvelo
