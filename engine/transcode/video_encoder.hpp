#pragma once
// The video encoder of an output: H.264 High profile (libx264) for MP4, VP9
// profile 0 (libvpx) for WebM, at a variable-bitrate target, at the lowest
// level that admits the picture and the bitrate, with a key frame at 0 and
// at the first frame of every further 2-second interval.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/media/ffmpeg_handles.hpp"

namespace corvelo {

struct VideoEncoderSettings {
  std::string format;  // "mp4" or "webm"
  int width = 0;
  int height = 0;
  AVRational timeBase{1, 1000};    // of the timestamps given to `encode`
  AVRational frameRate{0, 1};      // nominal rate, 0/1 when unknown
  std::optional<double> bitrate;   // bits per second; absent: constant quality
  bool globalHeader = false;
  AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
  AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
  AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
  // H.264 only: Baseline profile at level 4.0 in place of High at the lowest
  // level that admits the picture and the bitrate.
  bool baseline = false;
};

class VideoEncoder {
 public:
  using PacketOut = std::function<void(AVPacket&)>;

  // Nothing when this machine cannot encode the codec at this size and bitrate.
  static std::unique_ptr<VideoEncoder> open(const VideoEncoderSettings& settings, PacketOut out);

  const AVCodecContext& context() const { return *encoder_; }

  // Encodes one frame shown from `pts` for `duration` (in the time base).
  // The frame's own timestamps and picture type are overwritten.
  void encode(AVFrame& frame, std::int64_t pts, std::int64_t duration);
  // Drains the encoder.
  void finish();

 private:
  VideoEncoder(CodecContextPtr encoder, PacketOut out);
  void drain();

  CodecContextPtr encoder_;
  PacketOut out_;
  PacketPtr packet_;
  std::map<std::int64_t, std::int64_t> durations_;  // by pts, until the packet comes out
  std::int64_t interval_ = -1;                       // the 2-second interval of the last key frame
};

}  // namespace corvelo
