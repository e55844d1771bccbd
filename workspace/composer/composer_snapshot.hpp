#pragma once
// The composer's panel as the snapshot's `composer` object.
#include <nlohmann/json.hpp>

#include "workspace/workspace_state.hpp"

namespace corvelo {

nlohmann::json composerJson(const Workspace& workspace);

}  // namespace corvelo
