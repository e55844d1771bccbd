#pragma once
// Which source time a single picture of a video or animated GIF is taken
// from: the preview position, a typed time, or a frame number converted
// with the source's average frame rate.
#include <string>

#include "engine/settings/output_settings.hpp"
#include "engine/settings/source_facts.hpp"

namespace corvelo {

// The time in seconds chosen by `framePosition`. Fails with "Choose a
// non-negative frame number and a source with known frame rate." for a frame
// number that cannot be converted, and with "Choose a frame time within the
// source video." unless 0 ≤ time < duration.
double frameTimeOf(const SourceFacts& item, const OutputSettings& settings);

// A time as panels and summaries show it: "1.50 s".
std::string frameTimeLabel(double seconds);

}  // namespace corvelo
