#pragma once
// The whole program behind the window: the two registries, the core, the
// commands and the channel that serves the page.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "src/channel/page_limits.hpp"

namespace corvelo {

class BlobStore;
class Channel;
class CommandTable;
class Core;
class Dialogs;
class EmbeddedFiles;
class EventHub;
class ExportDirectories;
class FileManager;
class ImageEditRoute;
class SourceFiles;
class WorkerPool;
class WorkspacePages;

class Host {
 public:
  Host(Dialogs& dialogs, FileManager& fileManager, std::uint16_t port = 0, PageLimits pages = {});
  ~Host();

  Channel& channel() { return *channel_; }
  SourceFiles& sourceFiles() { return *sourceFiles_; }
  EventHub& events() { return *events_; }
  BlobStore& blobs() { return *blobs_; }

  // Files dropped on the window: registered, then handed to the workspace's
  // intake. Discarded silently when the registry is unavailable.
  void takeDrop(const std::vector<std::string>& paths);

 private:
  std::unique_ptr<EventHub> events_;
  std::unique_ptr<BlobStore> blobs_;
  std::unique_ptr<SourceFiles> sourceFiles_;
  std::unique_ptr<ExportDirectories> exportDirectories_;
  std::unique_ptr<WorkerPool> hostWorkers_;
  std::unique_ptr<Core> core_;
  std::unique_ptr<CommandTable> commands_;
  std::unique_ptr<EmbeddedFiles> files_;
  std::unique_ptr<WorkspacePages> workspace_;
  std::shared_ptr<ImageEditRoute> imageEdit_;
  std::unique_ptr<Channel> channel_;
};

}  // namespace corvelo
