#pragma once
// "corvelo convert FILE... -o FOLDER/": every file with the same settings,
// several at once, each failure reported with its file's name while the
// others go on, and a summary at the end. One file is the same run without
// the names and the summary.
#include <optional>

#include "src/cli/cli_batch_inputs.hpp"
#include "src/cli/cli_convert_file.hpp"

namespace corvelo {

struct BatchOptions {
  std::optional<int> jobs;  // files at once; by default as many as keep the cores busy
  bool json = false;        // one record per file on standard output
};

// Answers the exit code: 0 when every file converted, 1 when any failed,
// 130 after Ctrl+C (running conversions stop; no partial file is left).
int runConvertBatch(const BatchInputs& inputs, const ConvertPlan& plan, const BatchOptions& options);

}  // namespace corvelo
