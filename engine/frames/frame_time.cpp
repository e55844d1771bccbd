/*
 * Turns the chosen frame position into seconds, then puts the result through one range check
 * whichever way it was obtained. A position other than "time" or "number" takes the cursor, or the
 * trim's start without one.
 */
#include "engine/frames/frame_time.hpp"

#include <cmath>
#include <cstdio>

#include "engine/failure.hpp"

namespace corvelo {
namespace {

double frameNumberTime(const SourceFacts& item, const OutputSettings& settings) {
  const bool knownRate = item.frameRate && *item.frameRate != 0;
  const std::optional<double>& number = settings.frameNumber;
  // Infinity equals its own floor, so the comparison alone would let it pass as a whole number.
  const bool wholeNumber = number && std::isfinite(*number) && *number >= 0 && std::floor(*number) == *number;
  if (!knownRate || !wholeNumber) {
    throw Failure("Choose a non-negative frame number and a source with known frame rate.");
  }
  return *number / *item.frameRate;
}

}  // namespace

double frameTimeOf(const SourceFacts& item, const OutputSettings& settings) {
  const std::string position = settings.framePosition.value_or("preview");
  const double cursor = item.cursor.value_or(settings.start);
  double time = cursor;
  if (position == "time") {
    time = settings.frameTime.value_or(cursor);
  } else if (position == "number") {
    time = frameNumberTime(item, settings);
  }
  // NaN makes both comparisons false, hence the separate test for it. The duration itself is
  // already outside.
  if (!std::isfinite(time) || time < 0 || time >= item.duration) {
    throw Failure("Choose a frame time within the source video.");
  }
  return time;
}

std::string frameTimeLabel(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

}  // namespace corvelo
