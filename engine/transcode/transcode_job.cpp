/*
 * Validates a conversion request and writes it as JSON. checkTranscodeJob goes through its rules
 * in a fixed order and throws at the first one broken, so the order of the checks decides which
 * message a job with several broken rules gets. Optional fields are tested only when present.
 */
#include "engine/transcode/transcode_job.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/failure.hpp"
#include "engine/json_fields.hpp"

namespace corvelo {
namespace {

// Both bounds are included; NaN, infinities and fractions such as 64000.5 are refused.
bool isIntegerIn(double value, double low, double high) {
  return std::isfinite(value) && value == std::floor(value) && value >= low && value <= high;
}

bool isEvenSide(double value) { return isIntegerIn(value, 2, 7680) && std::fmod(value, 2) == 0; }

}  // namespace

void checkTranscodeJob(const TranscodeJob& job) {
  if (job.audioBitrate && !isIntegerIn(*job.audioBitrate, 16000, 320000)) {
    throw Failure("Audio bitrate must be between 16 and 320 kb/s.");
  }
  constexpr std::array<double, 7> kRates = {8000, 16000, 22050, 24000, 32000, 44100, 48000};
  // The match is exact, so 11025 or 44100.5 is refused.
  if (job.audioSampleRate && std::find(kRates.begin(), kRates.end(), *job.audioSampleRate) == kRates.end()) {
    throw Failure("Unsupported audio sample rate.");
  }
  if (job.audioChannels && *job.audioChannels != 1 && *job.audioChannels != 2) {
    throw Failure("Choose mono or stereo.");
  }
  if (!std::isfinite(job.start) || job.start < 0) throw Failure("Start must be zero or greater.");
  // The negated comparison also refuses an end equal to the start.
  if (job.end && (!std::isfinite(*job.end) || !(*job.end > job.start))) {
    throw Failure("End must be greater than start.");
  }
  if (job.height && !isEvenSide(*job.height)) {
    throw Failure("Height must be an even integer from 2 to 7680.");
  }
  if (job.fit && *job.fit != "contain" && *job.fit != "cover" && *job.fit != "fill") {
    throw Failure("Invalid fitting mode.");
  }
  // Width is tested after the fit and apart from height, so a job with a bad fit and a bad width
  // reports the fit.
  if (job.width && !isEvenSide(*job.width)) {
    throw Failure("Width must be an even integer from 2 to 7680.");
  }
}

bool isVideoOutput(const std::string& format) { return format == "mp4" || format == "webm"; }

void to_json(nlohmann::json& json, const TranscodeJob& job) {
  json = nlohmann::json{{"format", job.format}, {"start", job.start}, {"mute", job.mute}, {"rotate", job.rotate}};
  // Optional fields go through putIfPresent; the initialiser above holds the fields that have a
  // value in every job.
  putIfPresent(json, "end", job.end);
  putIfPresent(json, "width", job.width);
  putIfPresent(json, "height", job.height);
  putIfPresent(json, "fit", job.fit);
  putIfPresent(json, "videoBitrate", job.videoBitrate);
  putIfPresent(json, "audioBitrate", job.audioBitrate);
  putIfPresent(json, "audioSampleRate", job.audioSampleRate);
  putIfPresent(json, "audioChannels", job.audioChannels);
}

}  // namespace corvelo
