#pragma once
// One timed addition to an output, read from its JSON record in the
// settings: a text caption, a picture, burned-in subtitles or extra sound.
//
// Reading never fails: a number that is missing or not a number reads as
// NaN, so that validateLayers refuses it with the sentence its rule names.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace corvelo {

enum class LayerKind { text, image, subtitles, audio, unknown };

struct SubtitleCue {
  double start = 0;  // seconds on the layer's timeline
  double end = 0;
  std::string text;  // lines separated by LF
  bool operator==(const SubtitleCue&) const = default;
};

// The file of an image or audio layer: the name the user knows it by and
// the key of its bytes among the conversion's layer files.
struct LayerFileRef {
  std::string id;
  std::string name;
};

struct Layer {
  std::string id;
  LayerKind kind = LayerKind::unknown;
  std::string name;
  bool enabled = true;
  double start = 0;
  double end = 0;  // active while start ≤ t < end
  // Visual layers.
  std::optional<std::string> anchor;  // absent: manual placement by x and y
  std::optional<double> padding;      // percent; absent counts as 5
  double x = 0;                       // percent of the frame, the centre when manual
  double y = 0;
  double opacity = 1;
  // Text and subtitles.
  std::string text;
  std::vector<SubtitleCue> cues;
  double size = 0;  // percent of the frame height
  std::string color;
  bool shadow = false;
  bool outline = false;
  // Images and audio.
  std::optional<LayerFileRef> file;
  double width = 0;  // percent of the frame width
  double gain = 0;   // 0–2
  std::string mode;  // "mix" or "replace"
  double offset = 0; // seconds into the file at the layer's start

  bool visual() const { return kind == LayerKind::text || kind == LayerKind::image || kind == LayerKind::subtitles; }
  bool activeAt(double t) const { return start <= t && t < end; }
};

inline constexpr std::size_t kMaxLayers = 12;
inline constexpr double kDefaultLayerPadding = 5;

LayerKind layerKindOf(const std::string& name);
const char* layerKindName(LayerKind kind);

Layer readLayer(const nlohmann::json& record);
std::vector<Layer> readLayers(const std::vector<nlohmann::json>& records);

// The cues as JSON records {start, end, text}.
nlohmann::json cuesJson(const std::vector<SubtitleCue>& cues);

}  // namespace corvelo
