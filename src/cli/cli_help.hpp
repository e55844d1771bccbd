#pragma once
// The usage of each command, with an example, for "corvelo help COMMAND",
// "COMMAND --help" and usage errors.
#include <string>
#include <string_view>

namespace corvelo {

// The whole program's usage: every command on a line or two.
std::string_view programUsage();

// One command's usage with an example; empty for an unknown command.
std::string_view commandUsage(std::string_view command);

}  // namespace corvelo
