#pragma once
// Files named on the command line (sources, layer and subtitle files) are
// read by the host's rules, and every failure of the read is a sentence that
// names the file, so that among several files the user knows which one.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/failure.hpp"
#include "src/source_files/source_files.hpp"

namespace corvelo {

// A failure whose sentence already names the file it is about.
class FileNamedFailure : public Failure {
 public:
  using Failure::Failure;
};

// A failure of reading or inspecting a source named on the command line,
// whose sentence does not name the file yet.
class SourceFailure : public Failure {
 public:
  using Failure::Failure;
};

// Reads the regular file at `path`, of at most `limit` bytes. A file over it
// fails with "{path} is too large; {limitRule}."; a missing file, a folder,
// a pipe or device, or a system error each with a sentence naming `path`.
Bytes readCommandLineFile(const std::string& path, std::uint64_t limit, const std::string& limitRule);

// The sentence for a failure while handling the file at `path`: the failure's
// own when it names a file already, else the file's name, a colon and the
// failure's sentence.
std::string failureNamingFile(const Failure& failure, const std::string& path);

// The sentence naming the source at `path` for a failure about that source
// (reading, inspecting or decoding it) that does not name it yet; none for
// any other failure, which is about the command's values instead.
std::optional<std::string> sourceFailureText(const Failure& failure, const std::string& path);

// Runs `run`, passing on its failures with the source at `path` named as
// sourceFailureText names it.
template <typename Run>
auto namingSourceFailures(const std::string& path, Run&& run) {
  try {
    return run();
  } catch (const Failure& failure) {
    if (auto named = sourceFailureText(failure, path)) throw FileNamedFailure(*named);
    throw;
  }
}

}  // namespace corvelo
