#pragma once
// The picture size of an output, computed from the settings and the source
// size, and checked against the limits of its format.
#include <string>

#include "engine/settings/output_settings.hpp"
#include "engine/settings/source_facts.hpp"

namespace corvelo {

struct OutputGeometry {
  int width = 0;
  int height = 0;
  std::string fit;  // "contain", "cover" or "fill"
  bool operator==(const OutputGeometry&) const = default;
};

// Fails with one of the size messages when the result is out of limits, odd
// for a video format, or has an unknown fit.
OutputGeometry outputGeometry(const SourceFacts& item, const OutputSettings& settings);

// A dimension computed from another: for video formats the nearest even
// number, at least 2; otherwise the nearest integer, at least 1.
double roundedDimension(OutputFormat format, double value);

}  // namespace corvelo
