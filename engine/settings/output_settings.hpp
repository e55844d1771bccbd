#pragma once
// One item's output settings: the format it is converted to and every option
// of that conversion. Plain data, copied by value; a conversion works on its
// own copy.
//
// Numbers are kept as the user typed them (doubles): a record may hold values
// that a conversion refuses, such as an odd width or a fractional bitrate, and
// the refusal surfaces when the value is used (outputGeometry,
// videoBitrateFor, the transcoder's job check, …). Optional fields are absent
// when the rule's default applies, which is not the same as that default
// given explicitly.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/settings/output_format.hpp"

namespace corvelo {

// Canvas fill behind padding and transparent areas of image and GIF outputs.
struct OutputBackground {
  std::string color;  // "#rrggbb"
  bool transparent = false;
  bool operator==(const OutputBackground&) const = default;
};

// A default-constructed record equals defaultSettings(0, 0).
struct OutputSettings {
  OutputFormat format = OutputFormat::webm;
  double start = 0;  // seconds on the source timeline
  double end = 0;
  // "original", "width", "height", "both"; absent is treated as "width".
  std::optional<std::string> resizeMode = "original";
  double width = 640;  // pixels
  std::optional<double> height;  // absent: follows the proportions
  std::string fit = "contain";   // "contain", "cover", "fill" (with resizeMode "both")
  std::optional<bool> preventUpscale;
  std::optional<bool> aspectLocked;
  std::optional<double> aspectRatio;  // width ÷ height kept while aspectLocked
  double quality = 75;                // 1–100
  std::optional<bool> webpLossless;
  std::optional<std::string> videoBitrateMode;  // "original" (also absent), "quality", "custom"
  std::optional<double> videoBitrate;           // bits per second, with "custom"
  // "original", "small", "balanced", "high", "custom": the panel's choice only.
  std::optional<std::string> audioPreset;
  std::optional<double> audioBitrate;     // bits per second
  std::optional<double> audioSampleRate;  // Hz; absent keeps the source rate
  std::optional<double> audioChannels;    // 1 or 2; absent keeps the source layout
  bool mute = false;                      // video formats: drop the audio
  double gifFps = 10;
  double gifColors = 256;
  std::string gifLoop = "forever";  // "forever", "once", "repeat"
  double gifRepeat = 1;             // repeats after the first play, with "repeat"
  bool gifDither = true;
  std::optional<double> gifZoom;             // 1–4, "gif" only
  std::optional<std::string> imageMode;      // "single" (also absent), "sequence"
  std::optional<std::string> framePosition;  // "preview" (also absent), "time", "number"
  std::optional<double> frameTime;           // seconds
  std::optional<double> frameNumber;         // zero-based
  std::optional<double> sequenceFps;         // images per second of a sequence
  std::optional<std::vector<double>> iconSizes;  // pixels, from 16, 24, 32, 48, 64, 128, 256
  std::optional<std::string> iconFit;            // "contain" (also absent), "cover"
  std::optional<OutputBackground> outputBackground;
  std::optional<nlohmann::json> colorEdit;            // a colour edit record (object)
  std::optional<std::vector<nlohmann::json>> layers;  // timed overlays (objects)

  bool operator==(const OutputSettings&) const = default;
};

// A field that a change may leave alone (outer empty), set (both engaged) or
// clear (outer engaged, inner empty: `change.height.emplace()`).
template <class T>
using Clearable = std::optional<std::optional<T>>;

// A partial change of OutputSettings: every engaged field is laid over the
// settings by applySettingsChange.
struct SettingsChange {
  std::optional<OutputFormat> format;
  std::optional<double> start;
  std::optional<double> end;
  Clearable<std::string> resizeMode;
  std::optional<double> width;
  Clearable<double> height;
  std::optional<std::string> fit;
  Clearable<bool> preventUpscale;
  Clearable<bool> aspectLocked;
  Clearable<double> aspectRatio;
  std::optional<double> quality;
  Clearable<bool> webpLossless;
  Clearable<std::string> videoBitrateMode;
  Clearable<double> videoBitrate;
  Clearable<std::string> audioPreset;
  Clearable<double> audioBitrate;
  Clearable<double> audioSampleRate;
  Clearable<double> audioChannels;
  std::optional<bool> mute;
  std::optional<double> gifFps;
  std::optional<double> gifColors;
  std::optional<std::string> gifLoop;
  std::optional<double> gifRepeat;
  std::optional<bool> gifDither;
  Clearable<double> gifZoom;
  Clearable<std::string> imageMode;
  Clearable<std::string> framePosition;
  Clearable<double> frameTime;
  Clearable<double> frameNumber;
  Clearable<double> sequenceFps;
  Clearable<std::vector<double>> iconSizes;
  Clearable<std::string> iconFit;
  Clearable<OutputBackground> outputBackground;
  Clearable<nlohmann::json> colorEdit;
  Clearable<std::vector<nlohmann::json>> layers;

  bool operator==(const SettingsChange&) const = default;
};

}  // namespace corvelo
