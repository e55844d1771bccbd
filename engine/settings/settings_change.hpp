#pragma once
// Applying a partial change to one item's settings, with the rules that keep
// related fields consistent (aspect lock, icon and GIF choices, even sizes for
// video).
#include <optional>

#include "engine/settings/output_geometry.hpp"
#include "engine/settings/output_settings.hpp"
#include "engine/settings/source_facts.hpp"

namespace corvelo {

// Every engaged field of `change` laid over `settings`, with no other rule.
OutputSettings overlaid(OutputSettings settings, const SettingsChange& change);

// The item's new settings after `change`. `reference` is the geometry that an
// aspect lock measures from: the first selected item's when several still
// images are edited as one slideshow; otherwise absent, and the item's own
// current geometry is used.
OutputSettings applySettingsChange(const SourceFacts& item, const OutputSettings& current,
                                   const SettingsChange& change,
                                   const std::optional<OutputGeometry>& reference = std::nullopt);

}  // namespace corvelo
