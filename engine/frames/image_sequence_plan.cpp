/*
 * Holds the rules of an image sequence as plain functions of facts and settings, with no drawing.
 */
#include "engine/frames/image_sequence_plan.hpp"

#include <cmath>
#include <cstdio>

#include "engine/failure.hpp"

namespace corvelo {

bool isImageSequence(const SourceFacts& item, const OutputSettings& settings) {
  return item.kind == SourceKind::video && isImageFormat(settings.format) && settings.format != OutputFormat::ico &&
         settings.imageMode == "sequence";
}

std::vector<double> sequenceTimesOf(const SourceFacts& item, const OutputSettings& settings) {
  const double rate = settings.sequenceFps.value_or(1);
  // The finite check is needed for NaN, which would pass both range comparisons.
  if (!std::isfinite(rate) || rate < kMinSequenceFps || rate > kMaxSequenceFps) {
    throw Failure("Use 0.1–30 images per second.");
  }
  const double start = settings.start;
  const double end = settings.end;
  if (!std::isfinite(start) || !std::isfinite(end) || start < 0 || end <= start ||
      end > item.duration + kTrimEndTolerance) {
    throw Failure("Choose a valid trim for the image sequence.");
  }
  // The small allowance keeps a trim of exactly k ÷ r seconds at k frames
  // when the product lands a hair above k.
  const double count = std::ceil((end - start) * rate - 0.00000001);
  // Compared while still a double, so a huge count is refused before it is cast to int.
  if (count > static_cast<double>(kMaxSequenceFrames)) {
    throw Failure("Image sequences are limited to 60 frames. Shorten the trim or reduce images per second.");
  }
  std::vector<double> times;
  // Each time is worked out from its index, so rounding errors don't add up from frame to frame.
  for (int i = 0; i < static_cast<int>(count); ++i) times.push_back(start + i / rate);
  return times;
}

std::string sequenceEntryName(std::size_t frameNumber, double seconds, OutputFormat format) {
  char time[64];
  std::snprintf(time, sizeof time, "%.3f", seconds);
  std::string timeText = time;
  // Leaves the dot before the format key as the only one in the name: 5.5 s becomes "5.500", then
  // "5-500".
  for (char& c : timeText) {
    if (c == '.') c = '-';
  }
  char number[32];
  std::snprintf(number, sizeof number, "%04zu", frameNumber);
  return "frame-" + std::string(number) + "-" + timeText + "s." + std::string(formatKey(format));
}

}  // namespace corvelo
