#pragma once
// The phone media commands, answered on the desktop with fixed refusals.
namespace corvelo {
class CommandTable;
void addPhoneMediaCommands(CommandTable& table);
}  // namespace corvelo
