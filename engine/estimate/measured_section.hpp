#pragma once
// An encoded stretch of the trim: where it lies and what it weighs.
#include <optional>

#include "engine/estimate/section_parts.hpp"

namespace corvelo {

// A stretch of the source timeline, in seconds.
struct TimeSpan {
  double start = 0;
  double end = 0;
  bool operator==(const TimeSpan&) const = default;
};

// An encoded stretch and its size; for a video output also what its bytes
// are made of.
struct MeasuredSection {
  double start = 0;
  double end = 0;
  double bytes = 0;
  std::optional<SectionParts> parts;
};

inline TimeSpan spanOf(const MeasuredSection& section) { return {section.start, section.end}; }

}  // namespace corvelo
