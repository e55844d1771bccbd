#pragma once
// The container a join writes into memory (MP4, WebM, M4A, Ogg or WAVE),
// with its video encoder fed from the canvas and its audio encoder, and the
// read-back checks of the finished file.
#include <memory>
#include <optional>
#include <string>

#include "engine/dispatch/conversion.hpp"
#include "engine/settings/output_geometry.hpp"
#include "engine/transcode/audio_encoder.hpp"
#include "engine/transcode/cancel_token.hpp"
#include "engine/transcode/output_muxer.hpp"
#include "engine/transcode/video_encoder.hpp"

namespace corvelo {

struct JoinOptions;

// The video bitrate: the asked one (else the canvas's default, doubled for a
// reference) capped so the file keeps within 80 % of the byte budget, with
// 128 kb/s kept for sound. Fails with the output-limit sentence when the
// budget leaves nothing for the picture.
std::int64_t joinVideoBitrate(const JoinOptions& options, const OutputGeometry& canvas, std::int64_t budget,
                              double seconds, bool withAudio);

// "Joined export exceeds the {budget in MB} MB output limit."
std::string joinSizeLimitText(std::int64_t budget);

class JoinOutput {
 public:
  // A video track for "mp4" and "webm" at `bitrate`, an audio track when
  // `withAudio`. Fails with "This device cannot encode joined {FORMAT}
  // video." (for MP4 once H.264 Baseline at level 4.0 was refused too) or "This device cannot encode {CODEC} audio for this output."
  JoinOutput(const std::string& format, const OutputGeometry& canvas, int fps, std::optional<std::int64_t> bitrate,
             bool withAudio);

  // Starts the file, making room at once for `seconds` at the tracks' bitrates.
  void start(double seconds);
  AudioEncoder& audio() { return *audio_; }

  // The frame shown from output time `at` for `duration` seconds.
  void addFrame(AVFrame& frame, double at, double duration);

  // Finishes the file and checks it: at most `budget` bytes, tracks that
  // decode as asked, and a duration within 0.15 s of `length`.
  ConversionResult finish(std::int64_t budget, double length, const CancelToken& signal);

 private:
  std::string format_;
  std::unique_ptr<OutputMuxer> muxer_;
  std::unique_ptr<VideoEncoder> video_;
  std::unique_ptr<AudioEncoder> audio_;
  AVStream* videoStream_ = nullptr;
  AVStream* audioStream_ = nullptr;
  std::int64_t lastEnd_ = -1;  // end of the last frame written, in ticks
};

}  // namespace corvelo
