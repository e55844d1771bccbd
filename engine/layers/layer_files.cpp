/*
 * Looks up a layer's file by id; an entry without bytes counts as missing.
 */
#include "engine/layers/layer_files.hpp"

#include "engine/failure.hpp"

namespace corvelo {

// The result points into `files` and must not outlive that entry.
const MediaFile& layerFileOf(const Layer& layer, const LayerFiles* files) {
  if (layer.file && files) {
    auto found = files->byId.find(layer.file->id);
    if (found != files->byId.end() && found->second.bytes) return found->second;
  }
  throw Failure(std::string("Choose the file of the ") + layerKindName(layer.kind) + " layer again.");
}

}  // namespace corvelo
