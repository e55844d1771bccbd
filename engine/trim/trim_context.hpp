#pragma once
// What the trim editor shows behind its timeline for a window of a source:
// a strip of real frames for items with a picture, or the peaks of the
// sound for audio-only items. Only the window is decoded; long windows are
// sampled one audio packet per bin.
#include <optional>
#include <vector>

#include "engine/bytes.hpp"
#include "engine/settings/source_facts.hpp"
#include "engine/transcode/cancel_token.hpp"

namespace corvelo {

inline constexpr int kStripTiles = 8;
inline constexpr int kTileWidth = 96;
inline constexpr int kTileHeight = 60;
inline constexpr int kTileSourceSide = 144;
inline constexpr int kStripJpegQuality = 72;
inline constexpr int kWaveformBins = 128;
// Windows longer than this are sampled one packet per bin.
inline constexpr double kFullWaveformSeconds = 60;

inline constexpr const char* kWaveformUndecodable = "This runtime cannot decode the source waveform.";
inline constexpr const char* kWaveformUnavailable = "Waveform unavailable for this source.";

struct TrimContext {
  double from = 0;
  double to = 0;
  // Items with a picture: one JPEG of 8 tiles of 96 × 60, left to right.
  std::optional<Bytes> strip;
  // Audio-only items: 128 peaks from 0 to 1 over the window.
  std::vector<double> peaks;
  bool sampled = false;
};

// The context of [from, to] of the item. Checks `cancel` between tiles and
// between audio packets and throws Cancelled once it is raised.
TrimContext trimContext(const SourceFacts& facts, const MediaFile& file, double from, double to,
                        const CancelToken& cancel);

// The 8 frame times of a strip over [from, to].
std::vector<double> stripTimes(double duration, double from, double to);

}  // namespace corvelo
