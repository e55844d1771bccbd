#pragma once
// Settings records as the composer's history compares and restores them.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/settings/output_settings.hpp"
#include "engine/settings/source_facts.hpp"

namespace corvelo {

// The names of the fields whose serialised value differs.
std::vector<std::string> changedFields(const OutputSettings& before, const OutputSettings& after);

// `settings` with a JSON patch laid over it, as a settings change would.
OutputSettings withPatch(const SourceFacts& facts, const OutputSettings& settings, const nlohmann::json& patch);

// Puts back the `before` value of each named field. Layers keep the current
// ones that are not meme captions and take back the earlier meme captions.
OutputSettings restoredFields(const OutputSettings& current, const OutputSettings& before,
                              const std::vector<std::string>& fields);

}  // namespace corvelo
