#pragma once
// The state snapshot: one JSON document of everything the screen shows,
// without media bytes (those are "/blob/<id>" addresses). The contract with
// the view; workspace/README.md lists its fields.
#include <chrono>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "workspace/workspace_state.hpp"

namespace corvelo {

nlohmann::json itemJson(const Workspace& workspace, const SourceItem& item);

nlohmann::json stateSnapshot(const Workspace& workspace, std::uint64_t version,
                             std::chrono::steady_clock::time_point now);

}  // namespace corvelo
