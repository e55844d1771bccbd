#include "engine/settings/settings_change.hpp"

#include <algorithm>
#include <cmath>

#include "engine/failure.hpp"
#include "engine/settings/settings_fields.hpp"

namespace corvelo {
namespace {

template <class T, class Change>
void layOver(T& field, const Change& change) {
  if (change) field = *change;
}

bool isSetTo(const Clearable<bool>& field, bool value) { return field && *field && **field == value; }
bool isSetTo(const Clearable<std::string>& field, const char* value) {
  return field && *field && **field == value;
}

bool usable(double ratio) { return std::isfinite(ratio) && ratio > 0; }

struct ReferenceSize {
  double width;
  double height;
};

// The size an aspect lock measures from: the given geometry, else the item's
// current output geometry, else its current width and height fields.
ReferenceSize referenceSize(const SourceFacts& item, const OutputSettings& current,
                            const std::optional<OutputGeometry>& reference) {
  if (reference) return {double(reference->width), double(reference->height)};
  try {
    const OutputGeometry geometry = outputGeometry(item, current);
    return {double(geometry.width), double(geometry.height)};
  } catch (const Failure&) {
    return {current.width, current.height.value_or(NAN)};
  }
}

}  // namespace

OutputSettings overlaid(OutputSettings settings, const SettingsChange& change) {
#define CORVELO_LAY_OVER(field) layOver(settings.field, change.field);
  CORVELO_OUTPUT_SETTINGS_FIELDS(CORVELO_LAY_OVER)
#undef CORVELO_LAY_OVER
  return settings;
}

OutputSettings applySettingsChange(const SourceFacts& item, const OutputSettings& current,
                                   const SettingsChange& change,
                                   const std::optional<OutputGeometry>& reference) {
  OutputSettings result = overlaid(current, change);
  const bool locked = result.aspectLocked.value_or(false);
  const bool both = result.resizeMode == "both";
  const bool changeGivesHeight = change.height && *change.height;

  // Locking the aspect ratio, or switching a locked record to "both", records
  // the ratio of the size in effect.
  if (isSetTo(change.aspectLocked, true) || (isSetTo(change.resizeMode, "both") && locked)) {
    const ReferenceSize size = referenceSize(item, current, reference);
    const double width = change.width ? *change.width : size.width;
    const double height = changeGivesHeight ? **change.height : size.height;
    // A size that gives no usable ratio (no height yet, or 0) leaves the
    // previous ratio in place instead of storing a non-number.
    if (usable(width / height)) result.aspectRatio = width / height;
  }

  // With a locked "both", editing one side recomputes the other.
  if (locked && both && change.width.has_value() != changeGivesHeight) {
    const double ratio =
        result.aspectRatio.value_or(double(item.width) / std::max(1, item.height));
    if (usable(ratio)) {
      if (change.width && *change.width > 0) {
        result.height = roundedDimension(result.format, *change.width / ratio);
      } else if (changeGivesHeight && **change.height > 0) {
        result.width = roundedDimension(result.format, **change.height * ratio);
      }
    }
  }

  if (change.format == OutputFormat::ico) result.imageMode = "single";

  if (change.format == OutputFormat::gif) {
    result.width = std::min(640.0, result.width);
    result.resizeMode = "width";
    result.mute = true;
  }

  // An odd source cannot keep its size in a video format.
  if (change.format && isVideoFormat(*change.format) && result.resizeMode == "original" &&
      (item.width % 2 != 0 || item.height % 2 != 0)) {
    result.resizeMode = "width";
    result.width = std::max(2, item.width - item.width % 2);
  }
  return result;
}

}  // namespace corvelo
