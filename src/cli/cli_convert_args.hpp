#pragma once
// The arguments of "corvelo convert", read and checked before any file is.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvelo {

struct ConvertArguments {
  std::vector<std::string> inputs;  // files and folders, as written
  std::string out;
  bool estimate = false;
  std::optional<double> at;
  std::vector<nlohmann::json> changes;  // --settings and --set, in order
  std::optional<int> jobs;              // --jobs N
  bool json = false;                    // --json: one record per file on stdout
  std::optional<std::int64_t> maxSize;  // --max-size: bytes
};

// Answers the arguments, or prints what was wrong with the command's usage
// on standard error and answers nothing (exit 2).
std::optional<ConvertArguments> readConvertArguments(const std::vector<std::string>& args);

}  // namespace corvelo
