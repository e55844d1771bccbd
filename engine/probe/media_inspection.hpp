#pragma once
// What a look at an audio or video file tells: its container, duration and
// tracks with their facts. Used when files are added and to check every
// produced output.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/bytes.hpp"

namespace corvelo {

struct TrackInfo {
  std::string type;                  // "video" or "audio"
  std::optional<std::string> codec;  // "avc", "vp9", "aac", "opus", "pcm-s16", …
  bool decodable = false;
  std::optional<std::int64_t> bitrate;  // bits per second, from packet statistics
  std::optional<double> frameRate;      // video: packets per second, not rounded
  std::optional<int> sampleRate;        // audio
  std::optional<int> channels;          // audio
  std::optional<int> width;             // video: display size after rotation and aspect
  std::optional<int> height;
};

struct MediaInspection {
  std::string inputFormat;  // "MP4", "QuickTime File Format", "WebM", …
  double duration = 0;      // seconds: the largest end time over all tracks
  std::vector<TrackInfo> tracks;
};

// Inspects a whole file held in memory. Fails with
// "Input has an unsupported or unrecognizable format." when no container
// reader accepts it.
MediaInspection inspectMedia(std::span<const std::uint8_t> bytes);

// The same for bytes shared between their users. The answer is kept while
// the bytes live (for the last few files), so a source inspected when it is
// added is not read again by its conversions and preview sections.
MediaInspection inspectMedia(const SharedBytes& bytes);

}  // namespace corvelo
