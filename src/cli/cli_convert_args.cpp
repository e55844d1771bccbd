/*
 * Reads the arguments of convert into a ConvertArguments, or prints what is wrong and answers
 * nothing. Each value is checked as it is met, so the first bad one ends the reading; rules that
 * join several options are checked after the loop.
 */
#include "src/cli/cli_convert_args.hpp"

#include <iostream>

#include "src/cli/cli_byte_size.hpp"
#include "src/cli/cli_help.hpp"
#include "src/cli/cli_run.hpp"

namespace corvelo {
namespace {

// Returning nullopt_t lets the caller report and leave in a single return statement. An empty
// sentence prints the usage alone.
std::nullopt_t usageError(const std::string& sentence) {
  if (!sentence.empty()) std::cerr << sentence << "\n";
  std::cerr << commandUsage("convert");
  return std::nullopt;
}

std::optional<int> readJobs(const std::string& text) {
  // Three digits at most keep std::stoi from overflowing and set the limit of 999. Signs, spaces
  // and decimals fail the digit test, and 0 is refused below.
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const int jobs = std::stoi(text);
  if (jobs < 1) return std::nullopt;
  return jobs;
}

}  // namespace

std::optional<ConvertArguments> readConvertArguments(const std::vector<std::string>& args) {
  ConvertArguments read;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An option in last place fails its own branch through this flag and falls to the later one
    // that says it needs a value.
    const bool hasValue = i + 1 < args.size();
    if ((arg == "-o" || arg == "--output") && hasValue) {
      // The next argument is taken whatever it looks like, so a value may start with a dash. When
      // -o is repeated, the last one counts.
      read.out = args[++i];
    } else if (arg == "--estimate") {
      read.estimate = true;
    } else if (arg == "--json") {
      read.json = true;
    } else if (arg == "--jobs" && hasValue) {
      read.jobs = readJobs(args[++i]);
      if (!read.jobs) return usageError("The --jobs value must be a whole number from 1 to 999.");
    } else if (arg == "--max-size" && hasValue) {
      read.maxSize = readByteSize(args[++i]);
      if (!read.maxSize) return usageError("Write --max-size as a size such as 8MB, 500KB, 1.5MiB or 64KiB.");
    } else if (arg == "--at" && hasValue) {
      read.at = readSecondsArgument(args[++i]);
      // A value such as -1 reaches this test because it was consumed as the value and never looked
      // at as an option.
      if (!read.at || *read.at < 0) return usageError("The --at value must be a number of seconds, 0 or more.");
    } else if (arg == "--settings" && hasValue) {
      nlohmann::json json = nlohmann::json::parse(args[++i], nullptr, false);
      if (json.is_discarded() || !json.is_object()) return usageError("The --settings value must be one JSON object.");
      // --settings and --set share one list, which keeps their order from the command line.
      read.changes.push_back(std::move(json));
    } else if (arg == "--set" && hasValue) {
      if (!readSetArgument(args[++i], read.changes)) return usageError("Write each --set as field=value.");
    } else if (!arg.starts_with("-") || arg == "-") {
      read.inputs.push_back(arg);
    } else if (arg == "-o" || arg == "--output" || arg == "--jobs" || arg == "--max-size" || arg == "--at" ||
               arg == "--settings" || arg == "--set") {
      return usageError(arg + " needs a value after it.");
    } else {
      return usageError(arg + " is not an option of convert; the options are below.");
    }
  }
  if (read.inputs.empty()) return usageError("Name the file to convert.");
  // An estimate writes no file, so -o is refused with it, while every other run requires -o.
  if (read.estimate) {
    if (read.inputs.size() != 1 || !read.out.empty()) return usageError("--estimate takes one file and no -o.");
  } else if (read.out.empty()) {
    return usageError("Name the output with -o: a file, or a folder ending in /.");
  }
  return read;
}

}  // namespace corvelo
