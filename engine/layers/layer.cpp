/*
 * Turns JSON layer records into Layer values, and subtitle cues back into JSON. readLayer fills a
 * Layer through small helpers that replace a missing or mistyped field with a fixed fallback, such
 * as NaN for a number or an empty string for a text. Bad values thus stay visible in the Layer for
 * later checks instead of stopping the read.
 */
#include "engine/layers/layer.hpp"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace corvelo {
namespace {

// NaN makes ordered comparisons false, so activeAt is false at any time when start or end could
// not be read.
constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

double number(const nlohmann::json& record, const char* name) {
  auto found = record.find(name);
  return found != record.end() && found->is_number() ? found->get<double>() : kMissing;
}

// Keeps absent apart from wrong: a missing or null field gives no value, while a string such as
// "5" gives NaN. Were both to give no value, a mistyped padding would pass as the default.
std::optional<double> optionalNumber(const nlohmann::json& record, const char* name) {
  auto found = record.find(name);
  if (found == record.end() || found->is_null()) return std::nullopt;
  return found->is_number() ? found->get<double>() : kMissing;
}

std::string text(const nlohmann::json& record, const char* name) {
  auto found = record.find(name);
  return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Flags are set only by true; an anchor by any non-null value (a value that
// is not one of the nine names is refused by the checks).
bool flag(const nlohmann::json& record, const char* name) {
  auto found = record.find(name);
  return found != record.end() && found->is_boolean() && found->get<bool>();
}

std::optional<std::string> anchorOf(const nlohmann::json& record) {
  auto found = record.find("anchor");
  if (found == record.end() || found->is_null()) return std::nullopt;
  // The "?" keeps a non-string anchor present; with no value the layer would silently switch to
  // manual placement by x and y.
  return found->is_string() ? found->get<std::string>() : std::string("?");
}

std::optional<LayerFileRef> fileOf(const nlohmann::json& record) {
  auto found = record.find("file");
  if (found == record.end() || !found->is_object()) return std::nullopt;
  LayerFileRef ref{text(*found, "id"), text(*found, "name")};
  // The id is the key to the file's bytes, so a reference without a string id counts as no file.
  // An empty name is kept.
  if (ref.id.empty()) return std::nullopt;
  return ref;
}

std::vector<SubtitleCue> cuesOf(const nlohmann::json& record) {
  std::vector<SubtitleCue> cues;
  auto found = record.find("cues");
  if (found == record.end() || !found->is_array()) return cues;
  cues.reserve(found->size());
  for (const auto& cue : *found) {
    if (!cue.is_object()) continue;
    // A cue without a text is kept with an empty string; only its times decide whether it is
    // dropped.
    SubtitleCue read{number(cue, "start"), number(cue, "end"), text(cue, "text")};
    // A cue without finite times is never active.
    if (std::isfinite(read.start) && std::isfinite(read.end)) cues.push_back(std::move(read));
  }
  return cues;
}

}  // namespace

// Names must match exactly: "Text" or an absent kind becomes unknown, which visual() does not
// count as visual.
LayerKind layerKindOf(const std::string& name) {
  if (name == "text") return LayerKind::text;
  if (name == "image") return LayerKind::image;
  if (name == "subtitles") return LayerKind::subtitles;
  if (name == "audio") return LayerKind::audio;
  return LayerKind::unknown;
}

const char* layerKindName(LayerKind kind) {
  // With no default label, a compiler that warns about unhandled enum values can point here when a
  // kind is added. layerKindOf then needs the matching name.
  switch (kind) {
    case LayerKind::text: return "text";
    case LayerKind::image: return "image";
    case LayerKind::subtitles: return "subtitles";
    case LayerKind::audio: return "audio";
    case LayerKind::unknown: break;
  }
  return "unknown";
}

Layer readLayer(const nlohmann::json& record) {
  Layer layer;
  // Anything but an object gives the defaults: kind unknown, and start and end both 0, so the
  // layer is active at no time.
  if (!record.is_object()) return layer;
  layer.id = text(record, "id");
  layer.kind = layerKindOf(text(record, "kind"));
  layer.name = text(record, "name");
  auto enabled = record.find("enabled");
  // Only a literal false disables a layer; a missing field, null or the string "false" leaves it
  // on. This is the reverse of flag, where only true counts.
  layer.enabled = enabled == record.end() || !enabled->is_boolean() || enabled->get<bool>();
  layer.start = number(record, "start");
  layer.end = number(record, "end");
  layer.anchor = anchorOf(record);
  layer.padding = optionalNumber(record, "padding");
  layer.x = number(record, "x");
  layer.y = number(record, "y");
  layer.opacity = number(record, "opacity");
  layer.text = text(record, "text");
  layer.cues = cuesOf(record);
  layer.size = number(record, "size");
  layer.color = text(record, "color");
  layer.shadow = flag(record, "shadow");
  layer.outline = flag(record, "outline");
  layer.file = fileOf(record);
  layer.width = number(record, "width");
  layer.gain = number(record, "gain");
  layer.mode = text(record, "mode");
  layer.offset = number(record, "offset");
  return layer;
}

std::vector<Layer> readLayers(const std::vector<nlohmann::json>& records) {
  std::vector<Layer> layers;
  layers.reserve(records.size());
  // Unusable records still yield a Layer, so positions in the result match positions in the
  // settings.
  for (const auto& record : records) layers.push_back(readLayer(record));
  return layers;
}

nlohmann::json cuesJson(const std::vector<SubtitleCue>& cues) {
  // Starting from an explicit array makes an empty cue list come out as [] and not as null.
  nlohmann::json list = nlohmann::json::array();
  for (const SubtitleCue& cue : cues) list.push_back({{"start", cue.start}, {"end", cue.end}, {"text", cue.text}});
  return list;
}

}  // namespace corvelo
