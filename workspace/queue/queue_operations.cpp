/*
 * Changes the workspace record in place for view switches, selection and queue order. The view
 * follows from a few shared fields: an item being edited, the batch session flag and the result
 * view flag, which the operations reset together so that no old view lingers. Items are addressed
 * by id, and an unknown id leaves the record untouched. No operation here calls keepInvariants,
 * which repairs selection, editing and tab after a change.
 */
#include "workspace/queue/queue_operations.hpp"

#include <algorithm>

#include "workspace/derived_values.hpp"
#include "workspace/preview/editor_tabs.hpp"

namespace corvelo {
namespace {

std::ptrdiff_t indexOf(const Workspace& workspace, const std::string& id) {
  auto found = std::find_if(workspace.items.begin(), workspace.items.end(),
                            [&](const SourceItem& item) { return item.id == id; });
  return found == workspace.items.end() ? -1 : found - workspace.items.begin();
}

}  // namespace

bool editItem(Workspace& workspace, const std::string& id) {
  if (!findItem(workspace, id)) return false;
  workspace.editing = id;
  workspace.resultView = false;
  return true;
}

bool backToBatch(Workspace& workspace) {
  workspace.editing.reset();
  // An empty queue has no batch to return to, so the session ends instead.
  workspace.batchSession = !workspace.items.empty();
  workspace.resultView = false;
  return true;
}

bool toggleItemEnabled(Workspace& workspace, const std::string& id, bool stayInBatch) {
  if (!findItem(workspace, id)) return false;
  auto& selected = workspace.selected;
  auto found = std::find(selected.begin(), selected.end(), id);
  if (found == selected.end()) {
    selected.push_back(id);
  } else {
    selected.erase(found);
  }
  // Turning an item off can end the batch session: going from two enabled to one clears it, unless
  // the caller asks to stay.
  workspace.batchSession = stayInBatch || selected.size() > 1;
  workspace.editing.reset();
  workspace.resultView = false;
  return true;
}

bool moveItem(Workspace& workspace, const std::string& draggedId, const std::string& targetId) {
  if (draggedId == targetId) return false;
  const auto from = indexOf(workspace, draggedId);
  const auto to = indexOf(workspace, targetId);
  if (from < 0 || to < 0) return false;
  auto& items = workspace.items;
  SourceItem dragged = std::move(items[from]);
  items.erase(items.begin() + from);
  // The target index is the one from before the removal. In a b c d, dragging a onto c gives b c a
  // d, and dragging d onto b gives a d b c. After the removal the index is at most the new end, so
  // the insertion stays in range.
  items.insert(items.begin() + to, std::move(dragged));
  return true;
}

bool enableAll(Workspace& workspace, bool enabled) {
  workspace.selected.clear();
  if (enabled) {
    for (const SourceItem& item : workspace.items) workspace.selected.push_back(item.id);
  }
  // Only ever switches the session on; selecting none leaves the flag as it was.
  if (workspace.selected.size() > 1) workspace.batchSession = true;
  workspace.editing.reset();
  workspace.resultView = false;
  return true;
}

bool finishChoosingFiles(Workspace& workspace) {
  workspace.showFiles = false;
  workspace.batchSession = workspace.managingBatch || workspace.selected.size() > 1;
  workspace.editing.reset();
  workspace.resultView = false;
  return true;
}

// The order matters: stale ids go first, so that they neither count towards a batch session nor
// influence which item is current when the tab is checked.
void keepInvariants(Workspace& workspace) {
  auto& selected = workspace.selected;
  std::vector<std::string> kept;
  for (const std::string& id : selected) {
    // Keeps the first occurrence of a repeated id, so the selection order survives.
    if (findItem(workspace, id) && std::find(kept.begin(), kept.end(), id) == kept.end()) kept.push_back(id);
  }
  selected = std::move(kept);
  if (workspace.editing && !findItem(workspace, *workspace.editing)) workspace.editing.reset();
  if (selected.size() > 1) workspace.batchSession = true;
  // The current tab is always one the current item offers.
  if (const SourceItem* current = currentItem(workspace)) {
    const auto tabs = editorTabs(*current);
    // Falls back to the first tab offered, which relies on editorTabs returning at least one.
    if (std::find(tabs.begin(), tabs.end(), workspace.tab) == tabs.end()) workspace.tab = tabs.front();
  }
}

}  // namespace corvelo
