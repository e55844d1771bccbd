#pragma once
// The source file registry: paths the user chose (file dialog or drop), kept
// under random tokens. The interface sees only tokens and bare names.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/failure.hpp"
#include "src/lib/guarded_registry.hpp"

namespace corvelo {

struct SourceFileRef {
  std::string token;
  std::string name;
};

using Bytes = std::vector<std::uint8_t>;

// The largest file the host reads: 100 MB.
inline constexpr std::uint64_t kSourceReadLimit = 104'857'600;

// The last component of a path as display text, or nothing for a path that
// has none (the root, or one ending in "..").
std::optional<std::string> lastPathComponent(const std::string& path);

class FileManager;

class SourceFiles {
 public:
  SourceFiles();

  // Registers the chosen paths in order, skipping those without a last
  // component. Fails with "Source files unavailable".
  std::vector<SourceFileRef> registerPaths(const std::vector<std::string>& paths);

  // The drop handler's form: nothing when the registry is unavailable, so the
  // drop is discarded without an event.
  std::optional<std::vector<SourceFileRef>> registerDrop(const std::vector<std::string>& paths);

  // Reads the whole file (at most 100 MB). Blocking: run it on a worker thread.
  Bytes read(const std::string& token);

  void release(const std::string& token);

  // Shows the original in the file manager.
  void reveal(const std::string& token, FileManager& fileManager);

  // The registered path, or "Original location is unavailable".
  std::string lookup(const std::string& token);

 private:
  using Map = std::map<std::string, std::string>;
  static std::vector<SourceFileRef> registerLocked(Map& map, const std::vector<std::string>& paths);
  GuardedRegistry<Map> registry_;
};

// A failure of readRegularFile, with what went wrong for callers that word
// it themselves (the command line names the file).
class FileReadFailure : public Failure {
 public:
  enum class Reason { system, folder, notRegular, tooLarge };
  FileReadFailure(const std::string& text, Reason reason, int errorNumber)
      : Failure(text), reason(reason), errorNumber(errorNumber) {}
  Reason reason;
  int errorNumber;  // for Reason::system
};

// Reads a regular file of at most `limit` bytes; the host's read rules and
// failure texts. Also used for files the program reads on the user's behalf.
// A pipe, socket or device is refused at once: the open never waits for a
// writer.
Bytes readRegularFile(const std::string& path, std::uint64_t limit, const char* tooLargeText);

}  // namespace corvelo
