/*
 * Settles the encoder's channel count, sample rate and bitrate from the settings and the source,
 * and throws Failure for a choice it cannot take. Requested values win over decoded ones and are
 * checked as doubles before they are cast to int. The functions keep no state and do not call for
 * one another's checks, so the caller has to test the final rate and bitrate together.
 */
#include "engine/mp3/mp3_choices.hpp"

#include <algorithm>
#include <cmath>

#include "engine/failure.hpp"

namespace corvelo {

bool isMp3SampleRate(double hertz) {
  // The comparison is made in double, so 44100.5 and NaN match no entry.
  return std::find(kMp3SampleRates.begin(), kMp3SampleRates.end(), hertz) != kMp3SampleRates.end();
}

int nearestMp3Bitrate(double bitsPerSecond) {
  const double target = bitsPerSecond / 1000;
  int best = kMp3Bitrates.front();
  // Ascending order and a strict comparison keep the lower entry on a tie.
  for (const int entry : kMp3Bitrates) {
    if (std::abs(entry - target) < std::abs(best - target)) best = entry;
  }
  return best;
}

int mp3Channels(const OutputSettings& settings, int decodedChannels) {
  const double channels = settings.audioChannels.value_or(decodedChannels);
  // Casting first would turn 1.5 into an accepted 1.
  if (channels != 1 && channels != 2) throw Failure("Choose mono or stereo for MP3 output.");
  return static_cast<int>(channels);
}

int mp3SampleRate(const SourceFacts& item, const OutputSettings& settings, int decodedRate) {
  if (settings.audioSampleRate) {
    // The encoder has no other rates; anything else would reach it unchecked.
    if (!isMp3SampleRate(*settings.audioSampleRate)) throw Failure("Unsupported audio sample rate.");
    return static_cast<int>(*settings.audioSampleRate);
  }
  const int sourceRate = item.audioRate.value_or(decodedRate);
  // A source at 96000 Hz is therefore encoded at 48000 Hz instead of being refused.
  return isMp3SampleRate(sourceRate) ? sourceRate : 48000;
}

void checkMp3RateAndBitrate(int rate, int kilobitsPerSecond) {
  if (rate < 32000 && kilobitsPerSecond > 160) {
    throw Failure(
        "MP3 below 32 kHz requires a bitrate of 160 kb/s or less. Choose a lower bitrate or higher sample rate.");
  }
}

bool hasEnabledLayer(const OutputSettings& settings) {
  if (!settings.layers) return false;
  return std::any_of(settings.layers->begin(), settings.layers->end(), [](const nlohmann::json& layer) {
    // A layer record is on unless it says otherwise.
    if (!layer.is_object()) return false;
    const auto enabled = layer.find("enabled");
    // A value of another type, such as the number 1, counts as off.
    return enabled == layer.end() || (enabled->is_boolean() && enabled->get<bool>());
  });
}

}  // namespace corvelo
