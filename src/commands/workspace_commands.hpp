#pragma once
// One page's workspace behind the channel: the host's side of the
// workspace's needs (source files, blobs, the page's state event, the
// program's files) and the workspace's commands bound to its session.
// workspace/README.md is the contract.
#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

namespace corvelo {

class BlobStore;
class CommandTable;
class Core;
class EmbeddedFiles;
class EventHub;
class ExportDirectories;
class SourceFiles;
class WorkspaceHost;
class WorkspaceSession;

class WorkspaceHostSide {
 public:
  // `commands` must hold "pick_source_files", "reveal_source_file" and
  // "pick_export_directory". With `folders`, writes go straight into them.
  WorkspaceHostSide(SourceFiles& sourceFiles, BlobStore& blobs, EventHub& events, const EmbeddedFiles& files,
                    const CommandTable& commands, ExportDirectories* folders, bool foldersAvailable);
  ~WorkspaceHostSide();
  WorkspaceHost& host();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// An intent binds its arguments at once (argument errors answer 400) to a
// change that runs on the core thread; the answer names the version showing it.
using IntentBinding = std::function<std::function<void()>(const nlohmann::json&)>;
void addIntent(CommandTable& table, Core& core, WorkspaceSession& session, const char* name, IntentBinding bind);

// The workspace's intents and queries, run on the core thread against `session`.
void addWorkspaceCommands(CommandTable& table, Core& core, WorkspaceSession& session);

}  // namespace corvelo
