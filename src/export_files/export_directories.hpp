#pragma once
// The export folder registry: the one folder the user chose, kept open, and
// the create-new writes into it. A file appears under its name only once it
// is complete.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "src/lib/guarded_registry.hpp"
#include "src/lib/unique_fd.hpp"

namespace corvelo {

struct ExportFolderRef {
  std::string token;
  std::string label;
};

// The largest file written into the export folder: 150 MB.
inline constexpr std::uint64_t kExportWriteLimit = 157'286'400;

class ExportDirectories {
 public:
  ExportDirectories();

  // Opens the chosen folder and makes it the only registered one.
  ExportFolderRef registerFolder(const std::string& path);

  // Writes the file under its name or a numbered alternative and answers the
  // name used; nothing when it exists and the policy is "skip". Holds the
  // lock for the whole write, so writes run one after another.
  std::optional<std::string> write(const std::string& token, const std::string& name,
                                   std::span<const std::uint8_t> bytes,
                                   const std::string& conflict);

 private:
  // The write once the checks passed: to a partial file, then renamed.
  static std::optional<std::string> writeComplete(int folder, const std::string& name,
                                                  std::span<const std::uint8_t> bytes, bool skip);
  // Gives the partial file the candidate name unless that name is taken:
  // 0, EEXIST, ENOTSUP when the folder can do neither, or the error number.
  static int publish(int folder, const std::string& partial, const std::string& candidate);
  // Create-new writes under the final name, for folders that cannot rename
  // without replacing.
  static std::optional<std::string> writeInPlace(int folder, const std::string& name,
                                                 std::span<const std::uint8_t> bytes, bool skip);
  using Map = std::map<std::string, UniqueFd>;
  GuardedRegistry<Map> registry_;
};

}  // namespace corvelo
