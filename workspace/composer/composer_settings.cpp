/*
 * Works out what an edit changed and puts it back, by comparing and merging settings as JSON
 * records. changedFields yields the names stored with a history entry, and restoredFields later
 * takes those names to undo just that entry, while withPatch moves settings forward by a patch.
 * The functions keep no state between calls.
 */
#include "workspace/composer/composer_settings.hpp"

#include <set>

#include "assistant/meme_request.hpp"
#include "engine/settings/settings_change.hpp"
#include "engine/settings/settings_json.hpp"

namespace corvelo {

std::vector<std::string> changedFields(const OutputSettings& before, const OutputSettings& after) {
  const nlohmann::json a = toJson(before);
  const nlohmann::json b = toJson(after);
  std::set<std::string> names;
  for (const auto& [key, value] : a.items()) names.insert(key);
  for (const auto& [key, value] : b.items()) names.insert(key);
  std::vector<std::string> fields;
  for (const std::string& name : names) {
    const bool inA = a.contains(name);
    const bool inB = b.contains(name);
    // A field on one side only counts as changed; comparing the dumped text also tells 1 from 1.0.
    if (inA != inB || (inA && a[name].dump() != b[name].dump())) fields.push_back(name);
  }
  return fields;
}

OutputSettings withPatch(const SourceFacts& facts, const OutputSettings& settings, const nlohmann::json& patch) {
  return applySettingsChange(facts, settings, settingsChangeFromJson(patch));
}

OutputSettings restoredFields(const OutputSettings& current, const OutputSettings& before,
                              const std::vector<std::string>& fields) {
  nlohmann::json record = toJson(current);
  const nlohmann::json earlier = toJson(before);
  for (const std::string& field : fields) {
    // Layers are merged, not replaced: other layers keep their current state and only the meme
    // captions go back to the earlier ones, placed after them.
    if (field == "layers") {
      nlohmann::json layers = nlohmann::json::array();
      for (const auto& layer : record.value("layers", nlohmann::json::array())) {
        if (!isMemeCaption(layer)) layers.push_back(layer);
      }
      for (const auto& layer : earlier.value("layers", nlohmann::json::array())) {
        if (isMemeCaption(layer)) layers.push_back(layer);
      }
      // Leaves the field out, as in the earlier record, rather than storing an empty list.
      if (layers.empty() && !earlier.contains("layers")) {
        record.erase("layers");
      } else {
        record["layers"] = layers;
      }
    } else if (earlier.contains(field)) {
      record[field] = earlier[field];
    } else {
      record.erase(field);
    }
  }
  return settingsFromJson(record);
}

}  // namespace corvelo
