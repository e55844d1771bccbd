#pragma once
// The instant estimate worked out from the settings alone, before anything
// is encoded.
#include <optional>

#include "engine/estimate/size_estimate.hpp"
#include "engine/settings/output_settings.hpp"
#include "engine/settings/source_facts.hpp"

namespace corvelo {

// Exact PCM arithmetic for "wav" (when the source's rate and channels are
// known), bitrate × trim length for "m4a", "ogg" and "mp3", and a wide band
// around the bitrate target for "mp4" and "webm". Nothing for other formats,
// for a trim that is not finite, starts before 0, is empty or ends more than
// 0.05 s past the source, and for a video bitrate the settings refuse. Never
// fails.
std::optional<SizeEstimate> calculatedEstimate(const SourceFacts& item, const OutputSettings& settings);

}  // namespace corvelo
