#pragma once
// Delivering held outputs: one download, one ZIP of several, or file after
// file into the export folder, with the report texts the user reads.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/bytes.hpp"

namespace corvelo {

// The largest output written into a folder (150 MB).
inline constexpr std::int64_t kFolderSaveLimit = 157'286'400;
inline constexpr const char* kExportsZipName = "corvelo-exports.zip";

struct SaveDestination {
  std::string kind = "download";  // "download" or "desktop"
  std::string token;              // the host's folder token (desktop)
  std::string label;              // the folder as display text (desktop)
  bool isFolder() const { return kind == "desktop"; }
};

// One output to save under its planned name.
struct SaveEntry {
  std::string name;      // the planned file name
  std::string itemName;  // the source item's name, for reports
  SharedBytes bytes;     // null: the item has no output
  std::string mimeType;
};

// Bytes for the page to download under a name.
struct DownloadRequest {
  SharedBytes bytes;
  std::string name;
  std::string mediaType;
};

struct SaveOutcome {
  std::string report;
  std::optional<DownloadRequest> download;
};

// Writes one file into the export folder; answers the name written, or
// nothing when skipped. Throws with the host's text.
using FolderWriter = std::function<std::optional<std::string>(
    const std::string& token, const std::string& name, std::span<const std::uint8_t> bytes,
    const std::string& conflict)>;

// Saves the entries in order. Throws Failure with the report of what was
// done when a folder write stops, or with the reason nothing was saved.
// Blocking: folder writes and the ZIP run here.
SaveOutcome saveOutputs(const std::vector<SaveEntry>& entries, const SaveDestination& destination,
                        const std::string& conflict, const FolderWriter& write);

}  // namespace corvelo
