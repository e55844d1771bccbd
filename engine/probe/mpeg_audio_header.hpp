#pragma once
// Frame headers of MPEG audio (MP1, MP2, MP3) and of ADTS (AAC), as far as
// recognising a stream of them needs.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace corvelo {

struct MpegAudioHeader {
  int layer = 0;        // 1, 2 or 3
  bool mpeg1 = false;   // MPEG-1; otherwise MPEG-2 or MPEG-2.5
  int sampleRate = 0;   // Hz
  int channelMode = 0;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
  std::size_t frameLength = 0;  // bytes, header included
};

// The MPEG audio frame header at `at`, or nothing when the four bytes there
// are not a valid one (free-format and reserved values are refused).
std::optional<MpegAudioHeader> readMpegAudioHeader(std::span<const std::uint8_t> bytes, std::size_t at);

// Whether the frame at `at` carries a "Xing" or "Info" header after its side
// information (layer III only).
bool hasXingOrInfoHeader(std::span<const std::uint8_t> bytes, std::size_t at, const MpegAudioHeader& header);

struct AdtsHeader {
  int objectType = 0;      // the profile plus one
  int frequencyIndex = 0;  // 0 to 12
  int channelConfiguration = 0;
  std::size_t frameLength = 0;  // bytes, header included
};

// The ADTS frame header at `at`, or nothing when there is none.
std::optional<AdtsHeader> readAdtsHeader(std::span<const std::uint8_t> bytes, std::size_t at);

}  // namespace corvelo
