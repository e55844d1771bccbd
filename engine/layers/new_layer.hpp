#pragma once
// The record of a layer as it is first added: its kind's defaults, shown
// for `duration` seconds from the start.
#include <string>

#include <nlohmann/json.hpp>

#include "engine/layers/layer.hpp"

namespace corvelo {

// `name` is the file's name for image, audio and subtitle layers ("Text
// overlay" is used for text). Subtitle cues and layer files are the
// caller's to add.
nlohmann::json newLayerRecord(LayerKind kind, const std::string& id, double duration, const std::string& name);

// How long new layers of an item last: its duration, or a day for a still image.
double newLayerDuration(bool stillImage, double duration);

}  // namespace corvelo
