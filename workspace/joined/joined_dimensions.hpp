#pragma once
// The joined dimension editor: the size a joined or combined output is drawn
// on, chosen by a resize method, two dimension fields with an aspect lock,
// and presets taken from the automatic canvas and the enabled pictures.
// Pure: the session stores what these return.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/settings/output_geometry.hpp"

namespace corvelo {

// A resize specification: mode "fit", "fill", "stretch", "width" or "height".
struct ResizeSpec {
  std::string mode = "fit";
  int width = 2;
  int height = 2;
  std::optional<double> aspectRatio;
  bool operator==(const ResizeSpec&) const = default;
};

std::optional<ResizeSpec> resizeSpecFromJson(const std::optional<nlohmann::json>& json);
nlohmann::json toJson(const ResizeSpec& spec);
bool isResizeMode(const std::string& mode);

// A picture an item offers as a preset.
struct PresetSource {
  std::string name;
  int width = 0;
  int height = 0;
};

struct DimensionPreset {
  int value = 0;
  std::string label;
  bool disabled = false;
};

// What the editor works from.
struct DimensionEditor {
  std::optional<ResizeSpec> spec;
  OutputGeometry automatic;
  std::optional<OutputGeometry> canvas;  // absent with a canvas error
  bool gif = false;
  bool aspectLocked = true;

  // The canvas, else the specification, else the automatic canvas.
  std::pair<int, int> displayed() const;
  int limit(bool widthAxis) const;
  int step() const { return gif ? 1 : 2; }
  // The lock as shown: the aspect lock, or a "width" or "height" mode.
  bool lockShown() const;

  // The resize method: none clears the specification.
  std::optional<ResizeSpec> chooseMode(const std::optional<std::string>& mode) const;
  // A typed dimension (a whole number of at least 2; others change nothing).
  std::optional<ResizeSpec> typed(bool widthAxis, double value) const;
  // The lock toggle: the new aspect lock and specification.
  std::pair<bool, std::optional<ResizeSpec>> toggledLock() const;
  int recommended(bool widthAxis) const;
  std::vector<DimensionPreset> presets(bool widthAxis, const std::vector<PresetSource>& pictures) const;
};

}  // namespace corvelo
