#pragma once
// Which outputs an export takes, and the name each item's output is shown
// and saved under.
#include <map>
#include <string>
#include <vector>

#include "workspace/runs/output_naming.hpp"
#include "workspace/workspace_state.hpp"

namespace corvelo {

// The item being edited, else the enabled items in queue order.
std::vector<const SourceItem*> exportList(const Workspace& workspace);

// The list an item is planned in: the export list when it belongs to it;
// in the batch view the enabled items plus the item, in queue order;
// otherwise the item alone.
std::vector<const SourceItem*> planningListFor(const Workspace& workspace, const SourceItem& item);

std::string outputNameFor(const Workspace& workspace, const SourceItem& item);

// The planned name of every item, by id (what the snapshot shows).
std::map<std::string, std::string> plannedNames(const Workspace& workspace);

}  // namespace corvelo
