#pragma once
// The command line's join: several sources laid end to end into one file.
//   corvelo join FILE FILE... -o OUT [--set field=value]... [--seconds S]
#include <string>
#include <vector>

namespace corvelo {

// Answers the process's exit code: 0, 1 with the failure's sentence on
// standard error, 2 for a usage error, 130 when interrupted.
int runJoinCommand(const std::vector<std::string>& args);

}  // namespace corvelo
