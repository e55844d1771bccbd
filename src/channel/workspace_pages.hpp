#pragma once
// Each load of the page has a workspace of its own: a reload starts afresh,
// another tab or the diagnostics page leaves this one alone. A page names
// itself with `page=` on its requests; its workspace is released when the
// page says it is leaving, or when its event stream stays closed for a
// short grace period. The pages live on the core thread.
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "src/channel/channel.hpp"
#include "src/channel/page_limits.hpp"
#include "workspace/workspace_session.hpp"

namespace corvelo {

class BlobStore;
class CommandTable;
class Core;
class EmbeddedFiles;
class ExportDirectories;
class SourceFiles;
struct SourceFileRef;

inline constexpr std::string_view kPageGone =
    "This page is no longer connected to Corvelo. Reload the page to start again.";
inline constexpr std::string_view kTooManyPages =
    "Corvelo has too many pages open. Close another Corvelo tab, then reload this page.";

class WorkspacePages {
 public:
  WorkspacePages(Core& core, SourceFiles& sourceFiles, BlobStore& blobs, const EmbeddedFiles& files,
                 const CommandTable& hostCommands, ExportDirectories& folders, bool foldersAvailable,
                 WorkspaceOptions options = {}, PageLimits limits = {});
  // Destroy it once the core loop stopped.
  ~WorkspacePages();

  // Stops what every workspace is doing, on the core thread, and waits for it.
  void shutdown();
  // "openPage": a new page and its empty workspace; answers {page, version}.
  void addCommands(CommandTable& table);
  // Files dropped on the window go to the page opened last.
  void takeDrop(const std::vector<SourceFileRef>& refs);
  ChannelHooks hooks();

 private:
  struct Page;
  // Posts to the core unless shutting down; stream ends report through it
  // from the channel's thread.
  struct Gate {
    std::mutex mutex;
    Core* core = nullptr;
  };

  Page* find(const std::string& id);
  Page* open();
  void release(Page& page);
  void streamClosed(const std::string& id);
  void watchGrace(Page& page);

  Core& core_;
  SourceFiles& sourceFiles_;
  BlobStore& blobs_;
  const EmbeddedFiles& files_;
  const CommandTable& hostCommands_;
  ExportDirectories& folders_;
  bool foldersAvailable_;
  WorkspaceOptions options_;
  PageLimits limits_;
  std::shared_ptr<Gate> gate_;
  std::vector<std::unique_ptr<Page>> pages_;
  std::uint64_t opened_ = 0;
};

}  // namespace corvelo
