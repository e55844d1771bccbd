#pragma once
// The assistant composer's intents.
#include <functional>

#include <nlohmann/json.hpp>

namespace corvelo {

class WorkspaceSession;

// Registers an intent: `bind` reads the arguments at once (argument errors
// answer 400) and answers the change to run on the core thread.
using IntentRegistrar =
    std::function<void(const char* name, std::function<std::function<void()>(const nlohmann::json&)> bind)>;

void addComposerCommands(const IntentRegistrar& intent, WorkspaceSession& session);

}  // namespace corvelo
