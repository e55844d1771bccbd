#pragma once
// The probed facts of one source item that the settings rules and the
// conversion handlers read. The workspace's item carries them.
#include <cstdint>
#include <optional>
#include <string>

namespace corvelo {

enum class SourceKind { video, audio, image };

struct SourceFacts {
  // Animated GIFs are "video"; still images and one-frame GIFs "image".
  SourceKind kind = SourceKind::video;
  // The container or image type as shown to the user: "MP4", "WebM",
  // "QuickTime File Format", "GIF", "PNG", "WEBP", …
  std::string inputFormat;
  double duration = 0;  // seconds; 0 for still images
  int width = 0;        // display size; 0 and 0 for audio
  int height = 0;
  bool audio = false;  // has an audio track
  std::optional<double> frameRate;           // average packets per second of the video
  std::optional<std::int64_t> videoBitrate;  // measured from packets, bits per second
  std::optional<std::int64_t> audioBitrate;
  std::optional<int> audioRate;      // Hz
  std::optional<int> audioChannels;  // channel count
  std::optional<double> cursor;           // the preview position, seconds, once set
  std::optional<double> sequenceSeconds;  // a still image's own duration as a clip
};

const char* kindName(SourceKind kind);  // "video", "audio", "image"

inline bool isStillImage(const SourceFacts& facts) { return facts.kind == SourceKind::image; }

// An animated GIF: a GIF source with more than one frame, kind "video".
bool isAnimatedGif(const SourceFacts& facts);

}  // namespace corvelo
