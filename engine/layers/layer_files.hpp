#pragma once
// The files that image and audio layers name, by the id of their reference.
// A conversion carries them beside its source; the settings hold only the
// references, so settings stay small when they are copied.
#include <map>
#include <string>

#include "engine/bytes.hpp"
#include "engine/layers/layer.hpp"

namespace corvelo {

struct LayerFiles {
  std::map<std::string, MediaFile> byId;
};

// Layer files must be smaller than this (16 MB).
inline constexpr std::size_t kLayerFileLimit = 16'000'000;

// The layer's file; fails with "Choose the file of the {kind} layer again."
// when the layer names none or it is not among `files`.
const MediaFile& layerFileOf(const Layer& layer, const LayerFiles* files);

}  // namespace corvelo
