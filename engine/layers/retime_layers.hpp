#pragma once
// Moving layers from one timeline to another: shared batch layers onto each
// item's selection, and an item's layers into a joined clip.
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/settings/output_settings.hpp"
#include "engine/settings/source_facts.hpp"

namespace corvelo {

// The layers seen through the window [windowStart, windowStart + length)
// and moved so that the window starts at `targetStart`. Layers outside the
// window are dropped, the others cut to it; with `wholeSpan` every layer
// spans the whole window. An audio layer cut at its start plays on from
// further into its file; subtitle cues move with their layer.
std::vector<nlohmann::json> retimeLayers(const std::vector<nlohmann::json>& layers, double windowStart,
                                         double targetStart, double length, bool wholeSpan);

// The item's own layers followed by the shared layers its output can carry
// (sound only on audio and video outputs of clips, pictures only on visual
// outputs of items with a picture), counted from the item's selection start
// and, with several items, spanning each item's whole selection.
std::vector<nlohmann::json> batchLayersFor(const SourceFacts& item, const OutputSettings& settings,
                                           const std::vector<nlohmann::json>& shared, bool severalItems);

}  // namespace corvelo
