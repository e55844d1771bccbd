#pragma once
// The joined output in the snapshot: the mode, the controls' values and
// texts, the record, the size line and the joined preview's state.
#include <nlohmann/json.hpp>

#include "workspace/joined/joined_output.hpp"

namespace corvelo {

// null unless the batch can be joined or combined images mode holds.
nlohmann::json joinedJson(const Workspace& workspace, const JoinedView& view);

// The export button and its availability in a joined mode.
void putJoinedExport(nlohmann::json& snapshot, const Workspace& workspace, const JoinedView& view);

}  // namespace corvelo
