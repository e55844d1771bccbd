#pragma once
// The joined output's intents: the batch export choice, the joined output's
// settings, its preview tools, the audio comparison and the export.
#include "src/commands/commands.hpp"
#include "workspace/core.hpp"
#include "workspace/workspace_session.hpp"

namespace corvelo {

void addJoinedCommands(CommandTable& table, Core& core, WorkspaceSession& session);

}  // namespace corvelo
