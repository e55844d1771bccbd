/*
 * Moves layer records from one timeline to another and gives the items of a batch their shared
 * layers. batchLayersFor picks the shared layers an item can carry, has retimeLayers fit them to
 * the item's time and puts them after the item's own. Both work on copies of the JSON and leave
 * their input as it was.
 */
#include "engine/layers/retime_layers.hpp"

#include <algorithm>

namespace corvelo {
namespace {

// A missing field or one that is not a number counts as 0 instead of throwing.
double number(const nlohmann::json& record, const char* name) {
  auto found = record.find(name);
  return found != record.end() && found->is_number() ? found->get<double>() : 0.0;
}

// An audio layer needs an item that is not a still and an output that is audio or video. Other
// layers need an item with a picture and an output that is not audio.
bool carries(const SourceFacts& item, const OutputSettings& settings, const nlohmann::json& layer) {
  const bool audioLayer = layer.value("kind", std::string()) == "audio";
  if (audioLayer) {
    return !isStillImage(item) && (isAudioFormat(settings.format) || isVideoFormat(settings.format));
  }
  const bool audioOnly = item.width <= 0 || item.height <= 0;
  return !audioOnly && !isAudioFormat(settings.format);
}

}  // namespace

std::vector<nlohmann::json> retimeLayers(const std::vector<nlohmann::json>& layers, double windowStart,
                                         double targetStart, double length, bool wholeSpan) {
  // With a window from 0 of length 4 and a target of 5, a layer from 2 to 8 is cut to 2 to 4 and
  // lands at 7 to 9.
  const double shift = targetStart - windowStart;
  std::vector<nlohmann::json> moved;
  for (const nlohmann::json& layer : layers) {
    if (!layer.is_object()) continue;
    const double start = number(layer, "start");
    const double end = number(layer, "end");
    // With wholeSpan the layer's own times are ignored and it fills the window.
    const double from = wholeSpan ? windowStart : std::max(start, windowStart);
    const double to = wholeSpan ? windowStart + length : std::min(end, windowStart + length);
    // Drops layers that lie outside the window or only touch its edge.
    if (to <= from) continue;
    nlohmann::json copy = layer;
    copy["start"] = from + shift;
    copy["end"] = to + shift;
    if (copy.value("kind", std::string()) == "audio" && !wholeSpan) {
      // Sound that would have played before the window is skipped: a start of 2, a window from 5
      // and an offset of 1 give 1 + 3 = 4.
      copy["offset"] = number(layer, "offset") + std::max(0.0, from - start);
    }
    // Cues are moved by the same shift but not cut, as the layer's own start and end already limit
    // when they show.
    if (auto cues = copy.find("cues"); cues != copy.end() && cues->is_array()) {
      for (nlohmann::json& cue : *cues) {
        if (!cue.is_object()) continue;
        cue["start"] = number(cue, "start") + shift;
        cue["end"] = number(cue, "end") + shift;
      }
    }
    moved.push_back(std::move(copy));
  }
  return moved;
}

std::vector<nlohmann::json> batchLayersFor(const SourceFacts& item, const OutputSettings& settings,
                                           const std::vector<nlohmann::json>& shared, bool severalItems) {
  std::vector<nlohmann::json> layers = settings.layers.value_or(std::vector<nlohmann::json>());
  std::vector<nlohmann::json> fitting;
  for (const nlohmann::json& layer : shared) {
    if (carries(item, settings, layer)) fitting.push_back(layer);
  }
  const bool still = isStillImage(item);
  // A still has no trimmed range, so its time runs from 0 for its sequence length, or 1 second
  // without one. Other items use the range from settings.start to settings.end.
  const double itemStart = still ? 0 : settings.start;
  const double itemLength = still ? item.sequenceSeconds.value_or(1) : settings.end - settings.start;
  // With several items each layer is stretched over the whole item; with one it keeps its own
  // times within the range.
  for (nlohmann::json& layer : retimeLayers(fitting, 0, itemStart, itemLength, severalItems)) {
    // Layers are painted in list order, so the shared ones come out on top of the item's own.
    layers.push_back(std::move(layer));
  }
  return layers;
}

}  // namespace corvelo
