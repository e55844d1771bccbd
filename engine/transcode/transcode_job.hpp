#pragma once
// What one audio or video conversion is asked to produce: the container, the
// trim range, the picture size and the audio parameters.
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace corvelo {

struct TranscodeJob {
  std::string format;             // "mp4", "webm", "m4a", "ogg" or "wav"
  double start = 0;               // seconds on the source timeline
  std::optional<double> end;      // absent: the end of the source
  std::optional<double> width;    // pixels, video outputs; both or neither
  std::optional<double> height;
  std::optional<std::string> fit;  // "contain", "cover" or "fill"
  bool mute = false;               // drop the source audio of a video output
  int rotate = 0;                  // extra clockwise rotation: 0, 90, 180 or 270
  std::optional<double> videoBitrate;  // bits per second
  std::optional<double> audioBitrate;
  std::optional<double> audioSampleRate;  // Hz; absent keeps the source rate
  std::optional<double> audioChannels;    // 1 or 2; absent keeps the source layout
};

// Throws Failure with the first broken rule of the job.
void checkTranscodeJob(const TranscodeJob& job);

// Whether the format carries a picture ("mp4", "webm").
bool isVideoOutput(const std::string& format);

void to_json(nlohmann::json& json, const TranscodeJob& job);

}  // namespace corvelo
