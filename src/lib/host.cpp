#include "src/lib/host.hpp"

#include <nlohmann/json.hpp>

#include "engine/jobs/worker_pool.hpp"
#include "src/export_files/export_commands.hpp"
#include "src/export_files/export_directories.hpp"
#include "src/channel/blob_store.hpp"
#include "src/channel/channel.hpp"
#include "src/commands/commands.hpp"
#include "src/commands/core_commands.hpp"
#include "src/lib/embedded_files.hpp"
#include "src/channel/event_hub.hpp"
#include "src/image_edit/image_edit_route.hpp"
#include "src/commands/phone_media_commands.hpp"
#include "src/channel/workspace_pages.hpp"
#include "src/platform/dialogs.hpp"
#include "src/source_files/source_commands.hpp"
#include "src/source_files/source_files.hpp"
#include "src/image_edit/channel_image_edits.hpp"
#include "workspace/core.hpp"

namespace corvelo {

Host::Host(Dialogs& dialogs, FileManager& fileManager, std::uint16_t port, PageLimits pages)
    : events_(std::make_unique<EventHub>()),
      blobs_(std::make_unique<BlobStore>()),
      sourceFiles_(std::make_unique<SourceFiles>()),
      exportDirectories_(std::make_unique<ExportDirectories>()),
      hostWorkers_(std::make_unique<WorkerPool>(2)),
      core_(std::make_unique<Core>()),
      commands_(std::make_unique<CommandTable>()),
      files_(std::make_unique<EmbeddedFiles>(builtInEmbeddedTable())) {
  addSourceFileCommands(*commands_, *sourceFiles_, dialogs, fileManager, *hostWorkers_);
  addExportFileCommands(*commands_, *exportDirectories_, dialogs, *hostWorkers_);
  addPhoneMediaCommands(*commands_);
  addCoreCommands(*commands_, *core_);
  // The channel's address is known once it listens; edits are asked for only after that.
  auto editAddress = std::make_shared<EditServiceAddress>();
  WorkspaceOptions options;
  options.imageEdit = channelImageEdits(editAddress);
  workspace_ = std::make_unique<WorkspacePages>(*core_, *sourceFiles_, *blobs_, *files_, *commands_,
                                                *exportDirectories_, dialogs.available(), std::move(options), pages);
  workspace_->addCommands(*commands_);
  imageEdit_ = std::make_shared<ImageEditRoute>();
  ChannelHooks hooks = workspace_->hooks();
  hooks.imageEdit = [service = imageEdit_](HttpRequest request, std::function<void(HttpResponse)> respond) {
    service->handle(std::move(request), std::move(respond));
  };
  hooks.imageEditRefusal = [service = imageEdit_] { return service->refusalBeforeBody(); };
  channel_ = std::make_unique<Channel>(*files_, *commands_, *events_, *blobs_, port, std::move(hooks));
  editAddress->origin = channel_->origin();
  editAddress->cookie = std::string(kSecretCookie) + "=" + channel_->secret();
}

Host::~Host() {
  // New requests are refused first; running work then delivers its answers
  // through the still-open channel; the channel goes last.
  channel_->close();
  // A running edit answers its page now, while the channel can still send.
  imageEdit_->shutdown();
  workspace_->shutdown();
  core_.reset();
  // Once the core stopped: pending deletions become final, tokens and blobs go.
  workspace_.reset();
  hostWorkers_.reset();
  channel_.reset();
}

void Host::takeDrop(const std::vector<std::string>& paths) {
  auto refs = sourceFiles_->registerDrop(paths);
  if (!refs) return;
  // The registry's lock is no longer held here.
  workspace_->takeDrop(*refs);
}

}  // namespace corvelo
