#pragma once
// Commands answered by the core: each is posted to the core thread, and
// heavy ones run as jobs that post their answer back.
namespace corvelo {
class CommandTable;
class Core;
void addCoreCommands(CommandTable& table, Core& core);
}  // namespace corvelo
