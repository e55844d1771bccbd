/*
 * Chooses the items an export takes and works out the names their outputs get. The planning
 * functions build a list of item pointers, and planOutputNames turns it into names that depend on
 * position and neighbours. Items are matched by address, so callers must pass references to
 * elements of workspace.items.
 */
#include "workspace/runs/export_list.hpp"

#include <algorithm>

#include "workspace/derived_values.hpp"

namespace corvelo {
namespace {

bool contains(const std::vector<const SourceItem*>& list, const SourceItem& item) {
  return std::find(list.begin(), list.end(), &item) != list.end();
}

std::string nameIn(const std::vector<const SourceItem*>& list, const OutputNaming& naming, const SourceItem& item) {
  for (const PlannedOutput& planned : planOutputNames(list, naming)) {
    if (planned.item == &item) return planned.name;
  }
  return {};
}

}  // namespace

std::vector<const SourceItem*> exportList(const Workspace& workspace) {
  if (const SourceItem* current = currentItem(workspace)) return {current};
  return enabledItems(workspace);
}

// In a batch of a, b and c with b disabled, b is planned between a and c and gets position 2.
std::vector<const SourceItem*> planningListFor(const Workspace& workspace, const SourceItem& item) {
  std::vector<const SourceItem*> list = exportList(workspace);
  if (contains(list, item)) return list;
  if (!isBatchView(workspace)) return {&item};
  list.clear();
  for (const SourceItem& queued : workspace.items) {
    if (&queued == &item || isEnabled(workspace, queued.id)) list.push_back(&queued);
  }
  return list;
}

std::string outputNameFor(const Workspace& workspace, const SourceItem& item) {
  return nameIn(planningListFor(workspace, item), workspace.naming, item);
}

std::map<std::string, std::string> plannedNames(const Workspace& workspace) {
  std::map<std::string, std::string> names;
  const std::vector<const SourceItem*> list = exportList(workspace);
  for (const PlannedOutput& planned : planOutputNames(list, workspace.naming)) names[planned.item->id] = planned.name;
  // Items outside the export list are planned one at a time, so two disabled items can show the
  // same name.
  for (const SourceItem& item : workspace.items) {
    if (!names.contains(item.id)) names[item.id] = outputNameFor(workspace, item);
  }
  return names;
}

}  // namespace corvelo
