#pragma once
// An offline render target: decoded blocks of a source go in, and out come
// exactly `frames` frames of planar float audio from `start` seconds on, at
// the output's rate and channel count. Channels are mixed by the standard
// down- and up-mix rules (two to one: the mean; one to two: the same signal
// on both); where the source ends early the rest is silence. The frames
// leave in blocks as soon as each is full, so an encoder can take them while
// the rest is still being decoded.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/media/ffmpeg_handles.hpp"

namespace corvelo {

// One block of planar samples: a vector per channel, all of one length.
using PcmBlock = std::vector<std::vector<float>>;

class PcmRender {
 public:
  // Each block handed to `deliver` holds `blockFrames` frames; the last one
  // holds what is left.
  PcmRender(double start, int channels, int rate, std::int64_t frames, std::int64_t blockFrames,
            std::function<void(PcmBlock)> deliver);
  ~PcmRender();
  PcmRender(const PcmRender&) = delete;
  PcmRender& operator=(const PcmRender&) = delete;

  // Takes the source's next decoded block (blocks follow each other without
  // gaps, the first at 0 s). Answers false once every frame is rendered, so
  // decoding can stop there.
  bool add(const AVFrame& block);
  // Renders what the converter still holds, fills the rest with silence
  // and delivers the last blocks.
  void finish();

 private:
  void prepareConverter(const AVFrame& block);
  // Converts `count` input frames (none: drains the converter) and keeps
  // those that are still wanted. Answers how many it kept.
  int convert(const std::uint8_t* const* planes, int count);
  // Appends `count` frames from the staging planes to the blocks.
  void keep(int count);
  void flush();

  double start_;
  int channels_;
  int rate_;
  std::int64_t frames_;
  std::int64_t blockFrames_;
  std::function<void(PcmBlock)> deliver_;
  std::int64_t written_ = 0;
  PcmBlock block_;                  // the block being filled
  std::size_t blockSize_ = 0;       // and the frames it takes
  std::vector<std::vector<float>> staging_;  // what one conversion gives, per channel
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
