/*
 * Turns a batch of named byte buffers into one outcome. Entries are checked before anything is
 * delivered, then the destination's kind picks a path. The folder path calls the writer once per
 * entry and tallies names and skips for the report. The other path touches no disk and hands back
 * a request that shares ownership of its bytes.
 */
#include "workspace/runs/save_outputs.hpp"

#include "engine/archive/stored_zip.hpp"
#include "engine/failure.hpp"

namespace corvelo {
namespace {

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

SaveOutcome download(const std::vector<SaveEntry>& entries) {
  // A lone entry passes on its own buffer and type, so nothing is copied or zipped.
  if (entries.size() == 1) {
    const SaveEntry& entry = entries.front();
    return {"Download started: " + entry.name, DownloadRequest{entry.bytes, entry.name, entry.mimeType}};
  }
  // These spans only view the entries' buffers, so the entries must stay alive until the archive
  // has been written.
  std::vector<ZipEntry> files;
  for (const SaveEntry& entry : entries) files.push_back({entry.name, std::span<const std::uint8_t>(*entry.bytes)});
  auto archive = std::make_shared<const Bytes>(writeStoredZip(files));
  return {std::string("Download started: ") + kExportsZipName + " (" + std::to_string(entries.size()) + " files)",
          DownloadRequest{std::move(archive), kExportsZipName, kZipMimeType}};
}

SaveOutcome saveToFolder(const std::vector<SaveEntry>& entries, const SaveDestination& folder,
                         const std::string& conflict, const FolderWriter& write) {
  std::vector<std::string> saved;
  int skipped = 0;
  for (const SaveEntry& entry : entries) {
    std::string error;
    // The first failure ends the batch: files already written stay, and later entries are not
    // tried. With two saved and one skipped, the text begins "Saved 2 file(s): a, b; 1 skipped
    // before saving stopped."
    try {
      if (static_cast<std::int64_t>(entry.bytes->size()) > kFolderSaveLimit) {
        throw Failure("Folder saving currently supports files up to 150 MB. Use Download for larger files.");
      }
      if (auto written = write(folder.token, entry.name, *entry.bytes, conflict)) {
        saved.push_back(std::move(*written));
      } else {
        ++skipped;
      }
      continue;
    } catch (const std::exception& failure) {
      error = failure.what();
    }
    std::string report = "Saved " + std::to_string(saved.size()) + " file(s)";
    if (!saved.empty()) report += ": " + joined(saved);
    report += "; " + std::to_string(skipped) + " skipped before saving stopped. " + error;
    throw Failure(report);
  }
  std::string report = "Saved " + std::to_string(saved.size()) + (saved.size() == 1 ? " file" : " files") + " to " +
                       folder.label;
  if (skipped > 0) report += " · " + std::to_string(skipped) + " skipped";
  report += ".";
  if (!saved.empty()) report += " " + joined(saved);
  return {report, std::nullopt};
}

}  // namespace

SaveOutcome saveOutputs(const std::vector<SaveEntry>& entries, const SaveDestination& destination,
                        const std::string& conflict, const FolderWriter& write) {
  if (entries.empty()) throw Failure("Export at least one file before saving.");
  for (const SaveEntry& entry : entries) {
    // Checked for the whole batch up front, because both paths dereference the bytes and a gap
    // found midway would leave a folder half filled.
    if (!entry.bytes) throw Failure("No downloadable output for " + entry.itemName + ". Export it first.");
  }
  if (destination.isFolder()) return saveToFolder(entries, destination, conflict, write);
  return download(entries);
}

}  // namespace corvelo
