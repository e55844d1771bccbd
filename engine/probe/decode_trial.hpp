#pragma once
// Whether this machine can decode a track: a decoder must open for it and
// accept its first packets without an error.
#include "engine/media/ffmpeg_handles.hpp"

namespace corvelo {

class DecodeTrial {
 public:
  explicit DecodeTrial(const AVCodecParameters& parameters);

  // Whether the verdict is known and no more packets are wanted.
  bool settled() const { return settled_; }
  // Decodes one packet of the track unless the verdict is already known.
  // Video waits for its first key frame.
  void offer(const AVPacket& packet);
  // Drains the decoder and gives the verdict.
  bool finish();

 private:
  void receive();
  void settle(bool decodable);

  CodecContextPtr decoder_;
  FramePtr frame_;
  bool settled_ = false;
  bool decodable_ = false;
  bool fed_ = false;
  int packetsOffered_ = 0;
};

}  // namespace corvelo
