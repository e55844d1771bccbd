#pragma once
// The workspace behind the channel: the host's side of the workspace's
// needs (source files, blobs, the state event, the program's files), the
// workspace's commands, drops and uploads. workspace/README.md is the contract.
#include <memory>
#include <vector>

#include "src/lib/channel.hpp"

namespace corvelo {

class BlobStore;
class CommandTable;
class Core;
class EmbeddedFiles;
class EventHub;
class ExportDirectories;
class SourceFiles;
class WorkspaceSession;
struct SourceFileRef;
struct WorkspaceOptions;

class WorkspaceChannel {
 public:
  // `commands` must already hold "pick_source_files".
  WorkspaceChannel(Core& core, SourceFiles& sourceFiles, BlobStore& blobs, EventHub& events,
                   const EmbeddedFiles& files, const CommandTable& commands);
  WorkspaceChannel(Core& core, SourceFiles& sourceFiles, BlobStore& blobs, EventHub& events,
                   const EmbeddedFiles& files, const CommandTable& commands, WorkspaceOptions options);
  // With folder saving: writes go straight into `folders`; the folder dialog
  // is the "pick_export_directory" command of `commands`.
  WorkspaceChannel(Core& core, SourceFiles& sourceFiles, BlobStore& blobs, EventHub& events,
                   const EmbeddedFiles& files, const CommandTable& commands, ExportDirectories& folders,
                   bool foldersAvailable, WorkspaceOptions options);
  // Releases what the workspace holds. Destroy it once the core loop stopped.
  ~WorkspaceChannel();

  // Stops what the workspace is doing, on the core thread, and waits for it:
  // a running conversion is cancelled so that closing never waits for it.
  void shutdown();

  void addCommands(CommandTable& table);
  // Files dropped on the window go into the workspace's intake.
  void takeDrop(const std::vector<SourceFileRef>& refs);
  // The page load and upload hooks of the channel.
  ChannelHooks hooks();

 private:
  class HostSide;
  Core& core_;
  std::unique_ptr<HostSide> host_;
  std::unique_ptr<WorkspaceSession> session_;
};

}  // namespace corvelo
