#pragma once
// The colour edit record of an item's output settings: one colour, and
// colours near it, made transparent or replaced by another colour. The
// settings keep the record as a JSON object; this reads it into a typed
// record and checks it before the pixels are touched.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/image/canvas.hpp"

namespace corvelo {

// The distance between black and white in RGB (255 × √3, rounded): the unit
// of tolerance and feather, which are percentages of it.
inline constexpr double kLargestRgbDistance = 441.673;

inline constexpr const char* kInvalidEditColorText = "Choose a valid six-digit color.";
inline constexpr const char* kInvalidToleranceText = "Color tolerance and feather must be 0–100%.";
inline constexpr const char* kUnsupportedColorEditText = "Choose a supported color edit.";

// The record as the settings hold it; absent fields take their defaults when
// the edit runs (mode "none", replacement "#000000", tolerance 8, feather 0;
// `source` has none and is required).
struct ColorEdit {
  std::optional<std::string> mode;         // "none", "transparent", "replace"
  std::optional<std::string> source;       // "#rrggbb", either case
  std::optional<std::string> replacement;  // "#rrggbb", either case
  std::optional<double> tolerance;         // percent, 0–100
  std::optional<double> feather;           // percent, 0–100
  bool operator==(const ColorEdit&) const = default;
};

// Reads a `colorEdit` object. Null fields are absent. A field of the wrong
// type is kept as a value that the check refuses with that field's message
// (a number as `source` is not a colour, a string as `tolerance` is not a
// finite number). Anything but an object reads as an empty record.
ColorEdit colorEditFromJson(const nlohmann::json& record);

// The present fields only.
nlohmann::json colorEditToJson(const ColorEdit& edit);

enum class ColorEditMode { transparent, replace, unsupported };

// A checked colour edit, ready for the pixel pass.
struct ColorMatch {
  ColorEditMode mode = ColorEditMode::transparent;
  Rgb source;
  Rgb replacement;
  double radius = 0;     // distances up to this match fully
  double edgeWidth = 0;  // and fade out over this much beyond it
};

// Nothing when the mode is "none" (or absent). Otherwise checks both colours
// ("Choose a valid six-digit color.", the replacement even in "transparent"
// mode), then tolerance and feather ("Color tolerance and feather must be
// 0–100%."). An unknown mode is not refused here: the pixel pass refuses it
// at the first pixel it would edit.
std::optional<ColorMatch> checkColorEdit(const ColorEdit& edit);

// "#" and exactly six hexadecimal digits of either case, else nothing.
std::optional<Rgb> readSixDigitColor(const std::string& text);

}  // namespace corvelo
