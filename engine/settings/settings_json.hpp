#pragma once
// OutputSettings and SettingsChange as JSON, with the record's own field
// names. Absent optional fields are left out; a change writes a cleared
// field as null.
#include <nlohmann/json.hpp>

#include "engine/settings/output_settings.hpp"

namespace corvelo {

nlohmann::json toJson(const OutputSettings& settings);
nlohmann::json toJson(const OutputBackground& background);
nlohmann::json toJson(const SettingsChange& change);

// Reads a whole record. Every field without a rule for its absence must be
// present; optional ones may be missing or null. Wrong types, unknown fields
// and unknown formats fail with a sentence naming the field.
OutputSettings settingsFromJson(const nlohmann::json& record);

// Reads a partial change: a missing field is left alone, null clears an
// optional field.
SettingsChange settingsChangeFromJson(const nlohmann::json& record);

}  // namespace corvelo
