#pragma once
// One file of "corvelo convert": read, converted with the command's
// settings and written into the output, never replacing a file.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/cli/cli_core_slots.hpp"
#include "src/cli/cli_output_format.hpp"
#include "src/cli/cli_run.hpp"

namespace corvelo {

// What every file of one command shares.
struct ConvertPlan {
  std::string out;                      // a file, or a folder
  std::optional<NamedOutput> named;     // when `out` is a file
  std::vector<nlohmann::json> changes;  // with the name's format in front
  std::optional<std::int64_t> maxSize;  // bytes the output may take
};

struct FileHooks {
  // Called once the file is read, before the conversion starts; holds the
  // cores the conversion needs until it returns.
  std::function<CoreSlots::Lease(const CommandLineItem&)> waitForCores;
  ProgressCallback progress;
  std::function<void(const std::string&)> note;  // "pass 2 of 4"
};

struct FileConversion {
  std::string output;  // the path written
  std::int64_t bytes = 0;
};

// True when the conversion runs several threads of its own: a clip is
// decoded, or a video encoded.
bool usesSeveralThreads(const CommandLineItem& item);

FileConversion convertFile(const std::string& input, const ConvertPlan& plan, const FileHooks& hooks,
                           const CancelToken& cancel);

}  // namespace corvelo
