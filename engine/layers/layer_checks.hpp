#pragma once
// The checks of a layer list, every layer in order, enabled or not. The
// first broken rule fails with its sentence; an empty list passes.
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/layers/layer.hpp"

namespace corvelo {

void validateLayers(const std::vector<Layer>& layers);
void validateLayers(const std::vector<nlohmann::json>& records);

// Whether `anchor` is one of the nine positions ("top-left" … "bottom-right").
bool isLayerAnchor(std::string_view anchor);

}  // namespace corvelo
