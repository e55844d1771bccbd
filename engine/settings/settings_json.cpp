/*
 * Converts output settings and partial changes to JSON and back. The shared field list is expanded
 * once per direction, and overload resolution on each member's type decides how that field is
 * treated: required, optional or clearable. Each of these field helpers handles absence and null,
 * then hands the value itself to a readValue or writeValue overload. Reading first refuses unknown
 * names, then stops at the first bad field with a Failure. Only types and names are checked here,
 * so an out-of-range number still loads.
 */
#include "engine/settings/settings_json.hpp"

#include <cmath>
#include <cstdint>
#include <string>

#include "engine/failure.hpp"
#include "engine/settings/settings_fields.hpp"

namespace corvelo {
namespace {

using nlohmann::json;

// Marked noreturn because callers go on to use the value straight after the check. Nested names
// such as "outputBackground.color" are passed in ready-made.
[[noreturn]] void refuse(const std::string& field, const char* expected) {
  throw Failure("The output setting \"" + field + "\" must be " + expected + ".");
}

// ---- reading one value ----------------------------------------------------

void readValue(const json& value, const std::string& field, double& out) {
  // Integers and fractions both count as numbers; text such as "1280" is not converted.
  if (!value.is_number()) refuse(field, "a number");
  out = value.get<double>();
}

void readValue(const json& value, const std::string& field, bool& out) {
  // Strict: 1 is not taken for true. Without the check, get would throw the library's own
  // exception instead of a Failure.
  if (!value.is_boolean()) refuse(field, "true or false");
  out = value.get<bool>();
}

void readValue(const json& value, const std::string& field, std::string& out) {
  if (!value.is_string()) refuse(field, "text");
  out = value.get<std::string>();
}

void readValue(const json& value, const std::string& field, OutputFormat& out) {
  if (!value.is_string()) refuse(field, "a format name");
  const auto& key = value.get_ref<const std::string&>();
  const auto format = formatFromKey(key);
  if (!format) throw Failure("\"" + key + "\" is not an output format.");
  out = *format;
}

void readValue(const json& value, const std::string& field, std::vector<double>& out) {
  if (!value.is_array()) refuse(field, "a list of numbers");
  out.clear();
  for (const json& entry : value) {
    if (!entry.is_number()) refuse(field, "a list of numbers");
    out.push_back(entry.get<double>());
  }
}

void readValue(const json& value, const std::string& field, OutputBackground& out) {
  if (!value.is_object()) refuse(field, "an object with a color");
  // Unknown keys are refused before the color is looked up, so {"alpha": 1} is reported for alpha
  // and not for the missing color.
  for (const auto& [key, entry] : value.items()) {
    if (key != "color" && key != "transparent") {
      throw Failure("\"" + key + "\" is not a field of " + field + ".");
    }
  }
  const auto color = value.find("color");
  // A missing color gets the same sentence as one of the wrong type.
  if (color == value.end()) refuse(field + ".color", "text");
  readValue(*color, field + ".color", out.color);
  const auto transparent = value.find("transparent");
  // Missing and null both mean false.
  out.transparent = false;
  if (transparent != value.end() && !transparent->is_null()) {
    readValue(*transparent, field + ".transparent", out.transparent);
  }
}

// The colour edit record, whose fields its own module reads.
void readValue(const json& value, const std::string& field, json& out) {
  if (!value.is_object()) refuse(field, "an object");
  out = value;
}

// Layers, whose fields the layer module reads.
void readValue(const json& value, const std::string& field, std::vector<json>& out) {
  if (!value.is_array()) refuse(field, "a list of layer objects");
  out.clear();
  for (const json& entry : value) {
    if (!entry.is_object()) refuse(field, "a list of layer objects");
    out.push_back(entry);
  }
}

// ---- reading fields of a whole record ---------------------------------------

template <class T>
void readField(const json& record, const char* name, T& out) {
  const auto found = record.find(name);
  if (found == record.end() || found->is_null()) {
    throw Failure(std::string("The output settings lack \"") + name + "\".");
  }
  readValue(*found, name, out);
}

// An optional member matches both readField templates; this one is more specialised and wins, so
// absence is allowed here.
template <class T>
void readField(const json& record, const char* name, std::optional<T>& out) {
  const auto found = record.find(name);
  if (found == record.end() || found->is_null()) {
    // The reset matters for resizeMode, which starts as "original": without it, a record written
    // with that field absent would read back as "original".
    out.reset();
    return;
  }
  T value{};
  readValue(*found, name, value);
  out = std::move(value);
}

// ---- reading fields of a change ---------------------------------------------

// A field that the record always holds: it can be set, not cleared.
template <class T>
void readChangeField(const json& change, const char* name, std::optional<T>& out) {
  const auto found = change.find(name);
  // The outer optional stays empty, so the overlay leaves this field alone.
  if (found == change.end()) return;
  if (found->is_null()) {
    throw Failure(std::string("The output setting \"") + name + "\" cannot be cleared.");
  }
  T value{};
  readValue(*found, name, value);
  out = std::move(value);
}

// Chosen over the template above for doubly optional members, since it is the more specialised
// match.
template <class T>
void readChangeField(const json& change, const char* name, Clearable<T>& out) {
  const auto found = change.find(name);
  if (found == change.end()) return;
  if (found->is_null()) {
    // Engages the outer level only, which means "clear".
    out.emplace();
    return;
  }
  T value{};
  readValue(*found, name, value);
  // The explicit inner optional engages both levels, which means "set".
  out = std::optional<T>(std::move(value));
}

// Expands to one comparison per listed field. The names are the members' own spelling, so renaming
// a member also renames its JSON key.
bool isSettingsField(const std::string& name) {
#define CORVELO_IS_FIELD(field) \
  if (name == #field) return true;
  CORVELO_OUTPUT_SETTINGS_FIELDS(CORVELO_IS_FIELD)
#undef CORVELO_IS_FIELD
  return false;
}

void requireKnownFields(const json& object) {
  if (!object.is_object()) throw Failure("Output settings must be a JSON object.");
  for (const auto& [key, value] : object.items()) {
    if (!isSettingsField(key)) throw Failure("\"" + key + "\" is not an output setting.");
  }
}

// ---- writing ----------------------------------------------------------------

// Whole numbers are written without a fraction, so 1920 reads back as 1920.
json writeValue(double value) {
  // 9.0e15 lies just below 2^53 (about 9.007e15), up to which doubles hold whole numbers exactly,
  // and well inside int64, so the cast loses nothing. 1920.0 becomes 1920, while 12.5 and 1e16
  // stay doubles.
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9.0e15) {
    return static_cast<std::int64_t>(value);
  }
  return value;
}
json writeValue(bool value) { return value; }
json writeValue(const std::string& value) { return value; }
json writeValue(OutputFormat value) { return std::string(formatKey(value)); }
json writeValue(const json& value) { return value; }
json writeValue(const OutputBackground& value) {
  return json{{"color", value.color}, {"transparent", value.transparent}};
}
json writeValue(const std::vector<double>& values) {
  json list = json::array();
  // Going through writeValue keeps list entries such as 16 free of a fraction too.
  for (double value : values) list.push_back(writeValue(value));
  return list;
}
json writeValue(const std::vector<json>& values) { return json(values); }

template <class T>
void writeField(json& record, const char* name, const T& value) {
  record[name] = writeValue(value);
}

template <class T>
void writeField(json& record, const char* name, const std::optional<T>& value) {
  if (value) record[name] = writeValue(*value);
}

template <class T>
void writeChangeField(json& change, const char* name, const std::optional<T>& value) {
  if (value) change[name] = writeValue(*value);
}

template <class T>
void writeChangeField(json& change, const char* name, const Clearable<T>& value) {
  // Three states: no key when the outer level is empty, null when only the inner one is, else the
  // value.
  if (value) change[name] = *value ? writeValue(**value) : json(nullptr);
}

}  // namespace

json toJson(const OutputBackground& background) { return writeValue(background); }

json toJson(const OutputSettings& settings) {
  json record = json::object();
#define CORVELO_WRITE(field) writeField(record, #field, settings.field);
  CORVELO_OUTPUT_SETTINGS_FIELDS(CORVELO_WRITE)
#undef CORVELO_WRITE
  return record;
}

json toJson(const SettingsChange& change) {
  // Starting from an object makes an empty change {} instead of null, which the reader would
  // refuse.
  json record = json::object();
#define CORVELO_WRITE(field) writeChangeField(record, #field, change.field);
  CORVELO_OUTPUT_SETTINGS_FIELDS(CORVELO_WRITE)
#undef CORVELO_WRITE
  return record;
}

OutputSettings settingsFromJson(const json& record) {
  // Must come first: a misspelt "widht" in place of "width" is then named as unknown, not reported
  // as a missing "width".
  requireKnownFields(record);
  OutputSettings settings;
// The member's type picks the overload: width must be present, height may be missing. Either way
// the struct's initial value is replaced, or the read throws.
#define CORVELO_READ(field) readField(record, #field, settings.field);
  CORVELO_OUTPUT_SETTINGS_FIELDS(CORVELO_READ)
#undef CORVELO_READ
  return settings;
}

SettingsChange settingsChangeFromJson(const json& record) {
  requireKnownFields(record);
  SettingsChange change;
#define CORVELO_READ(field) readChangeField(record, #field, change.field);
  CORVELO_OUTPUT_SETTINGS_FIELDS(CORVELO_READ)
#undef CORVELO_READ
  return change;
}

}  // namespace corvelo
