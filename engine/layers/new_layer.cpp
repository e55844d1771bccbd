/*
 * Builds the JSON record of a new layer: fields shared by all kinds first, then the kind's own on
 * top.
 */
#include "engine/layers/new_layer.hpp"

namespace corvelo {

nlohmann::json newLayerRecord(LayerKind kind, const std::string& id, double duration, const std::string& name) {
  nlohmann::json layer = {{"id", id},   {"kind", layerKindName(kind)}, {"enabled", true}, {"start", 0},
                          {"end", duration}, {"x", 50},                  {"y", 90},         {"opacity", 1}};
  // update() overwrites keys that are already there, so an image moves from x 50, y 90 to x 80, y
  // 20.
  switch (kind) {
    case LayerKind::text:
      layer.update({{"anchor", "bottom-center"}, {"padding", 5}, {"name", "Text overlay"}, {"text", "Your text"},
                    {"size", 6}, {"color", "#ffffff"}, {"shadow", true}});
      break;
    case LayerKind::image:
      layer.update({{"anchor", "top-right"}, {"padding", 5}, {"name", name}, {"width", 25}, {"x", 80}, {"y", 20}});
      break;
    case LayerKind::audio:
      layer.update({{"name", name}, {"gain", 0.5}, {"mode", "mix"}, {"offset", 0}});
      break;
    case LayerKind::subtitles:
      layer.update({{"anchor", "bottom-center"}, {"padding", 5}, {"name", name}, {"cues", nlohmann::json::array()},
                    {"size", 5}, {"color", "#ffffff"}, {"shadow", true}});
      break;
    // Keeps just the shared fields.
    case LayerKind::unknown: break;
  }
  return layer;
}

// 86400 = 24 × 60 × 60 seconds, used because a still has no length of its own.
double newLayerDuration(bool stillImage, double duration) { return stillImage ? 86400 : duration; }

}  // namespace corvelo
