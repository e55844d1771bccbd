/*
 * Works out the output size the user edits by hand. A DimensionEditor holds the automatic size, an
 * optional spec and the aspect lock; its methods change none of these but return the next spec for
 * the caller to store, where none means the automatic size. Locked sizes carry their ratio in the
 * spec, and recommended() and presets() suggest values within the limits for video or GIF.
 */
#include "workspace/joined/joined_dimensions.hpp"

#include <algorithm>
#include <cmath>

#include "engine/math/round.hpp"

namespace corvelo {
namespace {

constexpr double kMaxPixels = 2097152;
constexpr int kVideoSide = 1920;

bool axisMode(const std::string& mode) { return mode == "width" || mode == "height"; }

// Down to a multiple of the step, at least 2.
int floorToStep(double value, int step) {
  return std::max(2, static_cast<int>(std::floor(value / step)) * step);
}

}  // namespace

bool isResizeMode(const std::string& mode) {
  return mode == "fit" || mode == "fill" || mode == "stretch" || axisMode(mode);
}

std::optional<ResizeSpec> resizeSpecFromJson(const std::optional<nlohmann::json>& json) {
  // Anything but an object means no spec. Inside an object, absent fields get "fit" and 2 by 2,
  // fractions are cut off, and a ratio that is not a number is ignored.
  if (!json || !json->is_object()) return std::nullopt;
  ResizeSpec spec;
  spec.mode = json->value("mode", std::string("fit"));
  spec.width = static_cast<int>(json->value("width", 2.0));
  spec.height = static_cast<int>(json->value("height", 2.0));
  if (json->contains("aspectRatio") && (*json)["aspectRatio"].is_number()) {
    spec.aspectRatio = (*json)["aspectRatio"].get<double>();
  }
  return spec;
}

nlohmann::json toJson(const ResizeSpec& spec) {
  nlohmann::json json = {{"mode", spec.mode}, {"width", spec.width}, {"height", spec.height}};
  if (spec.aspectRatio) json["aspectRatio"] = *spec.aspectRatio;
  return json;
}

// A canvas takes precedence over the spec, and the spec over the automatic size. The other methods
// start from these numbers, so edits continue from what is on display.
std::pair<int, int> DimensionEditor::displayed() const {
  if (canvas) return {canvas->width, canvas->height};
  if (spec) return {spec->width, spec->height};
  return {automatic.width, automatic.height};
}

int DimensionEditor::limit(bool widthAxis) const {
  if (!gif) return kVideoSide;
  return widthAxis ? 640 : 960;
}

// The "width" and "height" modes show as locked even when aspectLocked is off.
bool DimensionEditor::lockShown() const { return aspectLocked || (spec && axisMode(spec->mode)); }

std::optional<ResizeSpec> DimensionEditor::chooseMode(const std::optional<std::string>& mode) const {
  if (!mode) return std::nullopt;
  const auto [width, height] = displayed();
  ResizeSpec next{*mode, width, height, std::nullopt};
  // The ratio carries over only between modes that are not tied to one axis.
  if (aspectLocked && spec && !axisMode(spec->mode)) next.aspectRatio = spec->aspectRatio;
  return next;
}

std::optional<ResizeSpec> DimensionEditor::typed(bool widthAxis, double value) const {
  // Input that is not a whole number from 2 to 1,000,000 leaves the current spec as it is. The
  // upper bound also keeps the cast to int in range.
  if (!std::isfinite(value) || value < 2 || value != std::floor(value) || value > 1e6) return spec;
  auto [width, height] = displayed();
  ResizeSpec next{spec ? spec->mode : "fit", width, height, std::nullopt};
  (widthAxis ? next.width : next.height) = static_cast<int>(value);
  if (axisMode(next.mode)) {
    // In a one-axis mode, typing into the other field moves the mode to that axis.
    next.mode = widthAxis ? "width" : "height";
    return next;
  }
  if (lockShown()) {
    // The stored ratio is preferred because recomputing it from rounded sides would drift. At 1200
    // by 800 the ratio is 1.5; typing width 1000 gives 666.67, which a step of 2 rounds to 666,
    // and 1.5 is kept for the next edit.
    const double ratio = spec && spec->aspectRatio ? *spec->aspectRatio : static_cast<double>(width) / height;
    const double other = widthAxis ? value / ratio : value * ratio;
    const int rounded = std::max(2, static_cast<int>(roundHalfUp(other / step())) * step());
    (widthAxis ? next.height : next.width) = rounded;
    next.aspectRatio = ratio;
  }
  return next;
}

std::pair<bool, std::optional<ResizeSpec>> DimensionEditor::toggledLock() const {
  const bool shown = lockShown();
  // Without a spec only the flag flips, and the size stays automatic.
  if (!spec) return {!shown, std::nullopt};
  const auto [width, height] = displayed();
  // A one-axis mode would go on showing the lock, so unlocking has to turn it into "fit".
  ResizeSpec next{axisMode(spec->mode) ? "fit" : spec->mode, width, height, std::nullopt};
  if (!shown) next.aspectRatio = static_cast<double>(width) / height;
  return {!shown, next};
}

int DimensionEditor::recommended(bool widthAxis) const {
  double value = widthAxis ? automatic.width : automatic.height;
  const auto [width, height] = displayed();
  const bool axis = spec && axisMode(spec->mode);
  if (lockShown() && !axis) {
    const double r = spec && spec->aspectRatio ? *spec->aspectRatio : static_cast<double>(width) / height;
    // k is the other side divided by this one, so value * k is the other side and value * value *
    // k the area. Hence the two caps below. For a square video k is 1, and the area cap of 1448.15
    // becomes 1448 with a step of 2.
    const double k = widthAxis ? 1 / r : r;
    value = std::min(value, limit(!widthAxis) / k);
    if (!gif) value = std::min(value, std::sqrt(kMaxPixels / k));
  } else if (!lockShown() && !gif) {
    // Unlocked, the other side stays put, so only the area limits this one: beside 1920 it may be
    // at most 1092.27, or 1092 with a step of 2.
    value = std::min(value, kMaxPixels / (widthAxis ? height : width));
  }
  return floorToStep(value, step());
}

std::vector<DimensionPreset> DimensionEditor::presets(bool widthAxis, const std::vector<PresetSource>& pictures) const {
  const std::string axisName = widthAxis ? "width" : "height";
  const int best = recommended(widthAxis);
  std::vector<DimensionPreset> list{{best, std::to_string(best) + " px \u2014 Recommended", false}};
  for (const PresetSource& picture : pictures) {
    const int original = widthAxis ? picture.width : picture.height;
    // Video sizes must be even, so 1081 is offered as 1080 and labelled as adjusted; GIF keeps odd
    // sizes.
    const int value = gif ? original : original - original % 2;
    DimensionPreset preset{value, std::to_string(value) + " px \u2014 Match " + picture.name + " " + axisName, false};
    // Tested before the adjustment note, so an entry outside the limits carries only that reason.
    // It stays in the list, disabled.
    if (value < 2 || value > limit(widthAxis)) {
      preset.label += " (outside output limits)";
      preset.disabled = true;
    } else if (value != original) {
      preset.label += " (adjusted from " + std::to_string(original) + " px)";
    }
    list.push_back(std::move(preset));
  }
  return list;
}

}  // namespace corvelo
