#pragma once
// One timed clip from many sources: joined outputs, combined-image
// slideshows and the visual clip of one still picture or animated GIF.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/dispatch/conversion.hpp"
#include "engine/settings/output_geometry.hpp"
#include "engine/settings/output_settings.hpp"
#include "engine/transcode/cancel_token.hpp"

namespace corvelo {

inline constexpr int kJoinMinItems = 2;
inline constexpr int kJoinMaxItems = 30;
inline constexpr double kJoinVideoSeconds = 60;
inline constexpr double kJoinAudioSeconds = 120;
inline constexpr double kJoinGifSeconds = 15;
inline constexpr int kJoinGifFrames = 300;
inline constexpr std::int64_t kJoinByteBudget = 104857600;
inline constexpr int kJoinLongestSide = 1920;

// One source of a join: the item with the settings it is joined under
// (its trim, mute, layers; a still image's duration is facts.sequenceSeconds).
struct JoinItem {
  ConversionSource source;
  OutputSettings settings;
};

struct JoinWindow {
  double start = 0;
  double end = 0;
};

struct JoinOptions {
  bool single = false;
  std::optional<OutputGeometry> frame;
  std::optional<JoinWindow> window;
  std::vector<nlohmann::json> layers;  // shared layers on the joined timeline
  std::shared_ptr<const LayerFiles> layerFiles;  // the files the shared layers name
  double layerOrigin = 0;
  std::optional<OutputSettings> gif;   // gifFps, gifColors, gifDither, gifLoop, gifRepeat
  std::optional<int> fps;
  std::optional<std::int64_t> bitrate;
  std::optional<std::string> background;  // "#rrggbb"; black when absent
  bool transparent = false;
  bool reference = false;
};

struct SlideshowOptions {
  std::string format = "gif";
  double seconds = 1;
  int width = 0;
  int height = 0;
  std::string fit = "contain";
  int fps = 10;
  double quality = 75;
  bool loop = true;
  std::optional<double> repeat;
  int colors = 256;
  bool dither = true;
  std::string background = "#ffffff";
  bool transparent = false;
};

struct SlideshowResult {
  ConversionResult output;
  double duration = 0;
};

bool isJoinVideo(const std::string& format);   // "mp4", "webm"
bool isJoinVisual(const std::string& format);  // "mp4", "webm", "gif"
bool isJoinAudio(const std::string& format);   // "wav", "mp3", "m4a", "ogg"

// "video", "audio", or nothing for fewer than 2, more than 30, or another kind.
std::optional<std::string> selectionJoinKind(const std::vector<const SourceFacts*>& items);
bool joinedAudio(const SourceFacts& item, const OutputSettings& settings);
std::int64_t defaultJoinBitrate(int width, int height);
OutputGeometry defaultJoinedFrame(const SourceFacts& item, bool gif, int longestSide = kJoinLongestSide);
// choice: {"mode", "width", "height", optional "aspectRatio"}; absent: the default frame.
OutputGeometry joinedFrameFor(const SourceFacts& reference, const OutputSettings& referenceSettings,
                              const std::string& format, const std::optional<nlohmann::json>& choice,
                              int longestSide = kJoinLongestSide);
// Fails with the canvas sentence.
void checkJoinedFrame(const OutputGeometry& frame, bool gif, int longestSide = kJoinLongestSide);

ConversionResult joinMedia(const std::vector<JoinItem>& items, const std::string& format,
                           const ProgressCallback& onProgress, const CancelToken& signal,
                           std::int64_t byteBudget = kJoinByteBudget, int longestSide = kJoinLongestSide,
                           double imageSeconds = 1, const JoinOptions& options = {});

ConversionResult encodeVisualClip(const ConversionSource& item, const OutputSettings& settings,
                                  const ProgressCallback& onProgress, const CancelToken& signal);

SlideshowResult combineImages(const std::vector<JoinItem>& items, const SlideshowOptions& options,
                              const ProgressCallback& onProgress, const CancelToken& signal);

// The joined record's facts (width, height, duration, audio) and settings.
std::int64_t joinedSizeEstimate(const SourceFacts& joined, const OutputSettings& settings);

}  // namespace corvelo
