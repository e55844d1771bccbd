#pragma once
// What the workspace needs from the program around it: the host's source
// files, the blob addresses the page reads, the state event, the program's
// own files. The host implements it; tests give a fake.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/bytes.hpp"

namespace corvelo {

// A file registered by the host (dialog or drop), addressed by its token.
struct HostFileRef {
  std::string token;
  std::string name;
};

// What the file dialog gave: the chosen files, or the host's failure text.
struct PickedFiles {
  std::vector<HostFileRef> files;
  std::optional<std::string> failure;
};

// What the folder dialog gave: the chosen folder (token and label), nothing
// when cancelled, or the host's failure text.
struct PickedFolder {
  std::optional<std::string> token;
  std::string label;
  std::optional<std::string> failure;
};

class WorkspaceHost {
 public:
  virtual ~WorkspaceHost() = default;

  // Reads a registered file whole. Blocking: the workspace calls it from a
  // job thread. Throws Failure with the host's text.
  virtual Bytes readSourceFile(const std::string& token) = 0;
  // Forgets a token; may throw, callers ignore failures.
  virtual void releaseSourceFile(const std::string& token) = 0;
  // Opens the file dialog; `done` runs once, on any thread.
  virtual void pickSourceFiles(std::function<void(PickedFiles)> done) = 0;
  // Shows a registered file in the system's file manager ("reveal_source_file").
  // Blocking: called from a job thread. Answers the host's failure text, or
  // nothing when the file manager was asked.
  virtual std::optional<std::string> revealSourceFile(const std::string& token) = 0;

  // Makes bytes reachable at "/blob/<id>"; answers the id.
  virtual std::string addBlob(SharedBytes bytes, const std::string& mediaType) = 0;
  virtual void releaseBlob(const std::string& id) = 0;

  // Sends the state snapshot to every open page.
  virtual void publishState(const nlohmann::json& snapshot) = 0;

  // Whether folders can be chosen (a desktop window exists).
  virtual bool exportFoldersAvailable() const = 0;
  // Opens the folder dialog; `done` runs once, on any thread.
  virtual void pickExportDirectory(std::function<void(PickedFolder)> done) = 0;
  // Writes one file into the chosen folder under the host's rules; answers
  // the name written, nothing when skipped. Blocking: called from a job
  // thread. Throws with the host's text.
  virtual std::optional<std::string> writeExportFile(const std::string& token, const std::string& name,
                                                     std::span<const std::uint8_t> bytes,
                                                     const std::string& conflict) = 0;

  // One of the program's own served files ("/fixtures/music.mp3"), or null.
  virtual SharedBytes programFile(const std::string& path) = 0;
};

}  // namespace corvelo
