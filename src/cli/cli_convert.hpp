#pragma once
// The command line's engine commands, for scripted batches and benchmarks:
//   corvelo probe FILE
//   corvelo convert FILE... -o OUT [--settings JSON] [--set field=value]... [--jobs N] [--json] [--max-size SIZE]
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvelo {

// Each answers the process's exit code; failures are printed as their
// sentence on standard error.
int runProbeCommand(const std::vector<std::string>& args);
int runConvertCommand(const std::vector<std::string>& args);

// "--set" values: JSON when they parse as JSON, else the bare word as text.
nlohmann::json setValue(const std::string& text);

}  // namespace corvelo
