#pragma once
// Values the workspace derives from its records, recomputed on every read.
#include <cstdint>
#include <string>
#include <vector>

#include "workspace/workspace_state.hpp"

namespace corvelo {

const SourceItem* findItem(const Workspace& workspace, const std::string& id);
SourceItem* findItem(Workspace& workspace, const std::string& id);
bool isEnabled(const Workspace& workspace, const std::string& id);

// The enabled items, in queue order.
std::vector<const SourceItem*> enabledItems(const Workspace& workspace);
// The item being edited; else, outside a batch session, the single enabled item.
const SourceItem* currentItem(const Workspace& workspace);
bool isBatchView(const Workspace& workspace);
// The current item alone, or else the enabled items.
std::vector<const SourceItem*> itemsInScope(const Workspace& workspace);
std::int64_t sourceBytesInUse(const Workspace& workspace);
std::int64_t budgetLeft(const Workspace& workspace);
bool isBusy(const Workspace& workspace);

// Which screen fills the main area: "empty", "noFile", "fileEditor" or "batchEditor".
std::string viewName(const Workspace& workspace);

}  // namespace corvelo
