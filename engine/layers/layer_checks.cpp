/*
 * Checks a layer list and throws a Failure at the first broken rule. JSON records are counted,
 * converted with readLayers and passed to the typed overload, which checks times and kind before
 * the rules for sound or for visible layers. The raw records are then looked at once more, for a
 * mistake the conversion hides.
 */
#include "engine/layers/layer_checks.hpp"

#include <array>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/failure.hpp"

namespace corvelo {
namespace {

// Both bounds are included, and NaN or infinity is outside every range.
bool within(double value, double low, double high) { return std::isfinite(value) && value >= low && value <= high; }

void checkAudio(const Layer& layer) {
  if (!within(layer.gain, 0, 2) || !std::isfinite(layer.offset) || layer.offset < 0) {
    throw Failure("Invalid audio layer volume or offset.");
  }
}

void checkVisual(const Layer& layer) {
  if (layer.anchor && !isLayerAnchor(*layer.anchor)) throw Failure("Choose a valid layer position.");
  if (layer.padding && !within(*layer.padding, 0, 25)) throw Failure("Layer padding must be 0–25%.");
  // x and y count only without an anchor; an anchored layer may hold any values there.
  if (!within(layer.opacity, 0, 1) || (!layer.anchor && (!within(layer.x, 0, 100) || !within(layer.y, 0, 100)))) {
    throw Failure("Invalid layer position or opacity.");
  }
  if (layer.kind == LayerKind::image && !within(layer.width, 1, 100)) throw Failure("Image width must be 1–100%.");
  if (layer.kind != LayerKind::image && !within(layer.size, 1, 30)) {
    throw Failure("Text size must be 1–30% of frame height.");
  }
}

}  // namespace

// Matches exactly, case included. Text placement reads the column from the part after the dash, so
// a new name has to keep that form.
bool isLayerAnchor(std::string_view anchor) {
  static constexpr std::array<std::string_view, 9> kAnchors{
      "top-left",    "top-center",    "top-right",    "middle-left", "middle-center",
      "middle-right", "bottom-left", "bottom-center", "bottom-right"};
  for (std::string_view known : kAnchors) {
    if (anchor == known) return true;
  }
  return false;
}

void validateLayers(const std::vector<Layer>& layers) {
  if (layers.size() > kMaxLayers) throw Failure("Use at most 12 layers.");
  for (const Layer& layer : layers) {
    if (!std::isfinite(layer.start) || !std::isfinite(layer.end) || layer.start < 0 || layer.end <= layer.start) {
      throw Failure("Layer end must be after its start.");
    }
    // A layer of no known kind would silently do nothing.
    if (layer.kind == LayerKind::unknown) throw Failure("Choose a layer kind: text, image, subtitles or audio.");
    if (layer.kind == LayerKind::audio) {
      checkAudio(layer);
    } else {
      checkVisual(layer);
    }
  }
}

void validateLayers(const std::vector<nlohmann::json>& records) {
  // Counted before the conversion, so an overlong list is refused without being read.
  if (records.size() > kMaxLayers) throw Failure("Use at most 12 layers.");
  validateLayers(readLayers(records));
  // Text given as a list or a number would read as no text and draw nothing.
  for (const nlohmann::json& record : records) {
    const auto text = record.is_object() ? record.find("text") : record.end();
    // The object test comes first because value() throws on a record of another type. Missing or
    // null text passes.
    if (record.is_object() && record.value("kind", std::string()) == "text" && text != record.end() &&
        !text->is_string() && !text->is_null()) {
      throw Failure("Write a text layer's text as one piece of text, with line breaks between its lines.");
    }
  }
}

}  // namespace corvelo
