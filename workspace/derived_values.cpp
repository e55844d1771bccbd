/*
 * Answers questions about the workspace from its items, selection, editing id and batch flag,
 * storing nothing. currentItem and isBatchView are the base that scope and view name build on, so
 * a change to either moves both. Returned pointers refer into workspace.items and hold only while
 * those elements stay in place.
 */
#include "workspace/derived_values.hpp"

#include <algorithm>

namespace corvelo {

const SourceItem* findItem(const Workspace& workspace, const std::string& id) {
  for (const SourceItem& item : workspace.items) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

SourceItem* findItem(Workspace& workspace, const std::string& id) {
  // The cast to const picks the other overload; without it this function would call itself
  // forever. Removing const afterwards is valid because the caller's workspace is not const.
  return const_cast<SourceItem*>(findItem(static_cast<const Workspace&>(workspace), id));
}

bool isEnabled(const Workspace& workspace, const std::string& id) {
  return std::find(workspace.selected.begin(), workspace.selected.end(), id) != workspace.selected.end();
}

std::vector<const SourceItem*> enabledItems(const Workspace& workspace) {
  std::vector<const SourceItem*> enabled;
  // Walking the items rather than the selection gives queue order, and skips selected ids that
  // have no item.
  for (const SourceItem& item : workspace.items) {
    if (isEnabled(workspace, item.id)) enabled.push_back(&item);
  }
  return enabled;
}

const SourceItem* currentItem(const Workspace& workspace) {
  // An editing id with no matching item gives null and does not fall through to the single enabled
  // item; itemsInScope then uses all enabled items.
  if (workspace.editing) return findItem(workspace, *workspace.editing);
  if (workspace.batchSession) return nullptr;
  const auto enabled = enabledItems(workspace);
  return enabled.size() == 1 ? enabled.front() : nullptr;
}

bool isBatchView(const Workspace& workspace) { return workspace.batchSession && !workspace.editing; }

std::vector<const SourceItem*> itemsInScope(const Workspace& workspace) {
  if (const SourceItem* current = currentItem(workspace)) return {current};
  return enabledItems(workspace);
}

std::int64_t sourceBytesInUse(const Workspace& workspace) {
  std::int64_t total = 0;
  for (const SourceItem& item : workspace.items) total += item.fileSize();
  // Items waiting to be deleted still count towards the budget.
  for (const PendingDeletion& pending : workspace.pendingDeletions) total += pending.item.fileSize();
  return total;
}

std::int64_t budgetLeft(const Workspace& workspace) { return kSourceBudget - sourceBytesInUse(workspace); }

bool isBusy(const Workspace& workspace) { return workspace.exporting || workspace.adding || workspace.saving; }

std::string viewName(const Workspace& workspace) {
  if (workspace.items.empty() && !workspace.batchSession) return "empty";
  // Tested before the batch view, so an item opened from a batch session shows the file editor.
  if (currentItem(workspace)) return "fileEditor";
  if (isBatchView(workspace)) return "batchEditor";
  // Not in a batch session, nothing current: either nothing is enabled, or
  // (after the files dialog) several are and the batch view is not on yet.
  return "noFile";
}

}  // namespace corvelo
