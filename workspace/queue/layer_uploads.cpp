// The layer files a page keeps: pictures and sounds uploaded for layers.
#include <set>

#include "engine/failure.hpp"
#include "engine/layers/layer_files.hpp"
#include "workspace/derived_values.hpp"
#include "engine/item_id.hpp"
#include "workspace/workspace_session.hpp"

namespace corvelo {
namespace {

// Adds to the set without clearing it, so one set can gather the ids of many layer lists. Layers
// without a file are passed over.
void collectReferences(const std::vector<nlohmann::json>& layers, std::set<std::string>& ids) {
  for (const Layer& layer : readLayers(layers)) {
    if (layer.file) ids.insert(layer.file->id);
  }
}

}  // namespace

// Each upload also prunes: the new store takes over only files that some layer still names, then
// the upload. With a and b stored and only b named, the result is b and the new file.
LayerFileRef WorkspaceSession::addLayerFile(MediaFile file) {
  if (!file.bytes || file.bytes->size() > kLayerFileLimit) throw Failure("Layer files must be smaller than 16 MB.");
  std::set<std::string> named;
  for (const SourceItem& item : state_.items) collectReferences(item.settings.layers.value_or(std::vector<nlohmann::json>()), named);
  // Items awaiting deletion still count, so their layer files last as long as they do.
  for (const PendingDeletion& pending : state_.pendingDeletions) {
    collectReferences(pending.item.settings.layers.value_or(std::vector<nlohmann::json>()), named);
  }
  collectReferences(state_.batchLayers, named);

  auto kept = std::make_shared<LayerFiles>();
  if (state_.layerFiles) {
    for (const auto& [id, known] : state_.layerFiles->byId) {
      if (named.contains(id)) kept->byId.emplace(id, known);
    }
  }
  // The name is copied here, before the file is moved from below.
  LayerFileRef ref{newItemId(), file.name};
  kept->byId.emplace(ref.id, std::move(file));
  state_.layerFiles = std::move(kept);
  return ref;
}

void WorkspaceSession::setBatchLayers(std::vector<nlohmann::json> layers) {
  // An unchanged list returns early, which spares the finished outputs from being cleared.
  if (isBusy(state_) || layers == state_.batchLayers) return;
  state_.batchLayers = std::move(layers);
  for (const std::string& id : state_.selected) {
    if (SourceItem* item = findItem(state_, id)) clearOutput(*item);
  }
  changed();
}

}  // namespace corvelo
