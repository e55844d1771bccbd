#pragma once
// Moving between the views and rearranging the queue: plain changes of the
// workspace record, each answering whether anything changed. The guards of
// the busy flags are the caller's (WorkspaceSession).
#include <string>

#include "workspace/workspace_state.hpp"

namespace corvelo {

// Opens the File Editor on an item of the queue.
bool editItem(Workspace& workspace, const std::string& id);
bool backToBatch(Workspace& workspace);
bool toggleItemEnabled(Workspace& workspace, const std::string& id, bool stayInBatch);
// Takes the dragged item out and inserts it at the target's index.
bool moveItem(Workspace& workspace, const std::string& draggedId, const std::string& targetId);
// The files dialog's "Select all" (every item, in queue order) or "Select none".
bool enableAll(Workspace& workspace, bool enabled);
// The files dialog's Done: closes it and settles the view on the files chosen.
bool finishChoosingFiles(Workspace& workspace);
// Keeps the record's invariants: ids name items, more than one enabled item
// means a batch session.
void keepInvariants(Workspace& workspace);

}  // namespace corvelo
