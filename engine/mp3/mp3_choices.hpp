#pragma once
// The rules that turn an item's facts and settings into the MP3 encoder's
// channel count, sample rate and bitrate, and the checks that refuse what the
// encoder cannot do.
#include <array>

#include "engine/settings/output_settings.hpp"
#include "engine/settings/source_facts.hpp"

namespace corvelo {

// Sample rates (Hz) that MPEG-1, MPEG-2 and MPEG-2.5 Layer III carry.
inline constexpr std::array<int, 9> kMp3SampleRates{8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

// Bitrates (kb/s) offered to the encoder.
inline constexpr std::array<int, 13> kMp3Bitrates{32, 40, 48, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

bool isMp3SampleRate(double hertz);

// The offered bitrate (kb/s) nearest to `bitsPerSecond` ÷ 1000; a tie goes
// to the lower one.
int nearestMp3Bitrate(double bitsPerSecond);

// `audioChannels`, else the decoded channel count. Fails with
// "Choose mono or stereo for MP3 output." unless that is 1 or 2.
int mp3Channels(const OutputSettings& settings, int decodedChannels);

// `audioSampleRate` when given; else the item's rate (the decoded rate when
// the item's is unknown) when the encoder accepts it; else 48000. A given
// rate that the encoder does not accept fails with
// "Unsupported audio sample rate.".
int mp3SampleRate(const SourceFacts& item, const OutputSettings& settings, int decodedRate);

// MPEG-2 and MPEG-2.5 (below 32 kHz) stop at 160 kb/s.
void checkMp3RateAndBitrate(int rate, int kilobitsPerSecond);

// Whether `layers` holds an entry that is switched on.
bool hasEnabledLayer(const OutputSettings& settings);

}  // namespace corvelo
