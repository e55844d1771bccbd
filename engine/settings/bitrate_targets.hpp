#pragma once
// The bitrates that video and audio encoders aim at.
#include <cstdint>

#include "engine/settings/output_settings.hpp"
#include "engine/settings/source_facts.hpp"

namespace corvelo {

// The bitrates an output may be given, bits per second.
inline constexpr double kLowestVideoBitrate = 40'000;
inline constexpr double kHighestVideoBitrate = 20'000'000;
inline constexpr double kLowestAudioBitrate = 16'000;
inline constexpr double kHighestAudioBitrate = 320'000;

// Bits per second for the video track:
// - "custom": `videoBitrate`, a whole number from 40000 to 20000000, else
//   "Video bitrate must be between 40 and 20000 kb/s.";
// - "original" or absent: the source's measured bitrate when it is in that range;
// - otherwise from the output size and quality, within that range.
std::int64_t videoBitrateFor(const SourceFacts& item, const OutputSettings& settings);

// Bits per second for the audio track: `audioBitrate` as given (the
// transcoder checks it), else the source's measured bitrate when it is from
// 16000 to 320000, else 128000.
double audioBitrateFor(const SourceFacts& item, const OutputSettings& settings);

}  // namespace corvelo
