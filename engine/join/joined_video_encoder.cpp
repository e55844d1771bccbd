/*
 * Makes at most two attempts to open an encoder and returns the first that succeeds. An empty
 * pointer from the opener counts as a refusal; when no attempt is left, a Failure names the
 * format.
 */
#include "engine/join/joined_video_encoder.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include "engine/failure.hpp"

namespace corvelo {

std::unique_ptr<VideoEncoder> openJoinedVideoEncoder(const VideoEncoderSettings& settings,
                                                     const VideoEncoder::PacketOut& out,
                                                     const VideoEncoderOpen& open) {
  if (auto encoder = open(settings, out)) return encoder;
  if (settings.format == "mp4") {
    // Only this copy asks for Baseline; the caller's settings stay as they were.
    VideoEncoderSettings baseline = settings;
    baseline.baseline = true;
    if (auto encoder = open(baseline, out)) return encoder;
  }
  std::string format = settings.format;
  std::transform(format.begin(), format.end(), format.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  throw Failure("This device cannot encode joined " + format + " video.");
}

}  // namespace corvelo
