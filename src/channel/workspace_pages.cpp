/*
 * Keeps one workspace per open page and routes commands, event streams, uploads and dropped files
 * to it by page id. The public entry points post their work to the core, so the page list is used
 * there and needs no lock of its own. A page is opened, found by id on each request, and released
 * on closePage, after the grace period, or to make room for another. Releasing clears the id but
 * keeps the Page object, which open() may reuse later. Stream ends come back through the gate,
 * which shutdown() closes before it stops the workspaces.
 */
#include "src/channel/workspace_pages.hpp"

#include <future>
#include <iostream>

#include <nlohmann/json.hpp>

#include "engine/failure.hpp"
#include "engine/layers/layer.hpp"
#include "src/commands/commands.hpp"
#include "src/channel/event_hub.hpp"
#include "src/lib/secure_random.hpp"
#include "src/commands/workspace_commands.hpp"
#include "src/source_files/source_files.hpp"
#include "workspace/core.hpp"

namespace corvelo {

// Members are built in the order declared: hostSide takes events, and session takes the host from
// hostSide. Moving them would hand out objects that are not yet constructed.
struct WorkspacePages::Page {
  Page(Core& core, SourceFiles& sourceFiles, BlobStore& blobs, const EmbeddedFiles& files,
       const CommandTable& hostCommands, ExportDirectories& folders, bool foldersAvailable,
       const WorkspaceOptions& options)
      : hostSide(sourceFiles, blobs, events, files, hostCommands, &folders, foldersAvailable),
        session(core, hostSide.host(), options) {
    addWorkspaceCommands(commands, core, session);
  }

  std::string id;  // empty once released
  // Taken from a rising counter: the lowest value is the oldest page, evicted first, and the
  // highest is the newest, which gets dropped files.
  std::uint64_t order = 0;
  std::chrono::steady_clock::time_point releasedAt{};
  // Open event streams of this page; the grace period starts only when the count is back at 0.
  int streams = 0;
  TimerHandle graceTimer;
  EventHub events;
  WorkspaceHostSide hostSide;
  WorkspaceSession session;
  CommandTable commands;
};

WorkspacePages::WorkspacePages(Core& core, SourceFiles& sourceFiles, BlobStore& blobs, const EmbeddedFiles& files,
                               const CommandTable& hostCommands, ExportDirectories& folders,
                               bool foldersAvailable, WorkspaceOptions options, PageLimits limits)
    : core_(core),
      sourceFiles_(sourceFiles),
      blobs_(blobs),
      files_(files),
      hostCommands_(hostCommands),
      folders_(folders),
      foldersAvailable_(foldersAvailable),
      options_(std::move(options)),
      limits_(limits),
      gate_(std::make_shared<Gate>()) {
  gate_->core = &core_;
}

// Defined here because the header only declares Page, and destroying the unique_ptrs needs the
// complete type.
WorkspacePages::~WorkspacePages() = default;

void WorkspacePages::shutdown() {
  {
    // Clearing the core under the lock comes first: a stream that ends from now on finds null and
    // posts nothing.
    std::lock_guard lock(gate_->mutex);
    gate_->core = nullptr;
  }
  std::promise<void> stopped;
  // The task refers to the local promise, which stays valid because this function waits for it.
  // The core loop must still be running, or the wait never returns.
  core_.post([this, &stopped] {
    for (auto& page : pages_) {
      page->graceTimer.cancel();
      page->session.resetWorkspace();
    }
    stopped.set_value();
  });
  stopped.get_future().wait();
}

WorkspacePages::Page* WorkspacePages::find(const std::string& id) {
  // Released pages have an empty id, so without this check a request that names no page would
  // match one of them.
  if (id.empty()) return nullptr;
  for (auto& page : pages_) {
    if (page->id == id) return page.get();
  }
  return nullptr;
}

// Returns null when no page can be had: either maxPages pages all have open streams, or too many
// released workspaces are still waiting for reuse.
WorkspacePages::Page* WorkspacePages::open() {
  std::vector<Page*> live;
  for (auto& page : pages_) {
    if (!page->id.empty()) live.push_back(page.get());
  }
  if (live.size() >= limits_.maxPages) {
    // The oldest page that is not showing (its stream closed) makes room.
    Page* oldest = nullptr;
    for (Page* page : live) {
      if (page->streams == 0 && (!oldest || page->order < oldest->order)) oldest = page;
    }
    if (!oldest) return nullptr;
    release(*oldest);
  }
  // Read after the eviction above, so a page released just now is compared with a time no earlier
  // than its own release.
  const auto now = std::chrono::steady_clock::now();
  Page* chosen = nullptr;
  for (auto& page : pages_) {
    if (page->id.empty() && page->releasedAt + limits_.reuseAfter <= now) {
      chosen = page.get();
      break;
    }
  }
  if (!chosen) {
    // Released workspaces wait before reuse; past this many, refuse.
    if (pages_.size() >= limits_.maxPages * 4) return nullptr;
    pages_.push_back(std::make_unique<Page>(core_, sourceFiles_, blobs_, files_, hostCommands_, folders_,
                                            foldersAvailable_, options_));
    chosen = pages_.back().get();
  }
  // Whatever a late answer for an earlier page left behind goes.
  chosen->session.resetWorkspace();
  // A fresh id for each opening keeps the ids of earlier pages dead even when their Page object is
  // used again.
  chosen->id = randomHex(16);
  chosen->order = ++opened_;
  chosen->streams = 0;
  // A page that never opens its stream is gone after the grace period too.
  watchGrace(*chosen);
  return chosen;
}

// Clearing the id makes find() miss the page at once. The object itself stays in the list, so
// callbacks that still refer to its session do not dangle.
void WorkspacePages::release(Page& page) {
  page.graceTimer.cancel();
  page.id.clear();
  page.streams = 0;
  page.events.clear();
  page.session.resetWorkspace();
  page.releasedAt = std::chrono::steady_clock::now();
}

void WorkspacePages::watchGrace(Page& page) {
  page.graceTimer.cancel();
  // The timer keeps the id, not the pointer: by the time it fires the object may serve another
  // page, and then find() returns null.
  page.graceTimer = core_.after(limits_.grace, [this, id = page.id] {
    Page* page = find(id);
    if (page && page->streams == 0) release(*page);
  });
}

void WorkspacePages::streamClosed(const std::string& id) {
  Page* page = find(id);
  // A stream can report its end after its page was released; the zero check keeps the count from
  // going negative.
  if (!page || page->streams == 0) return;
  if (--page->streams == 0) watchGrace(*page);
}

void WorkspacePages::addCommands(CommandTable& table) {
  table.add("openPage", [this](const nlohmann::json&, Reply reply) {
    core_.post([this, reply] {
      Page* page = open();
      if (!page) return reply(CommandFailure{std::string(kTooManyPages), false, 429});
      reply(nlohmann::json{{"page", page->id}, {"version", page->session.version()}});
    });
  });
}

void WorkspacePages::takeDrop(const std::vector<SourceFileRef>& refs) {
  // Copied before posting, because refs belongs to the caller and may be gone when the task runs.
  std::vector<HostFileRef> dropped;
  for (const SourceFileRef& ref : refs) dropped.push_back({ref.token, ref.name});
  core_.post([this, dropped = std::move(dropped)]() mutable {
    Page* newest = nullptr;
    for (auto& page : pages_) {
      if (!page->id.empty() && (!newest || page->order > newest->order)) newest = page.get();
    }
    if (newest) return newest->session.takeDrop(std::move(dropped));
    // No page to take them: the host forgets the files again.
    for (const HostFileRef& ref : dropped) {
      // Caught for each file, so that one failed release does not keep the remaining files from
      // being released.
      try {
        sourceFiles_.release(ref.token);
      } catch (const std::exception& error) {
        std::cerr << "corvelo: releasing a dropped file failed: " << error.what() << "\n";
      }
    }
  });
}

// Each hook posts to the core and looks the page up there, answering 410 when the id is unknown or
// released.
ChannelHooks WorkspacePages::hooks() {
  ChannelHooks hooks;
  hooks.pageCommand = [this](std::string id, std::string name, nlohmann::json args, Reply reply) {
    core_.post([this, id = std::move(id), name = std::move(name), args = std::move(args), reply] {
      Page* page = find(id);
      if (!page) return reply(CommandFailure{std::string(kPageGone), false, 410});
      // Handled here rather than in the page's own command table, since it needs release(), which
      // belongs to this class.
      if (name == "closePage") {
        release(*page);
        return reply(nlohmann::json::object());
      }
      page->commands.invoke(name, args, reply);
    });
  };
  hooks.pageEvents = [this](std::string id, std::shared_ptr<Responder> responder) {
    core_.post([this, id = std::move(id), responder] {
      Page* page = find(id);
      if (!page) return responder->send(HttpResponse::text(410, std::string(kPageGone)));
      // Counted before the stream opens, so the later streamClosed() has a count to take back.
      ++page->streams;
      page->graceTimer.cancel();
      // Held weakly because the end of a stream may be reported after this object is gone. The
      // lock is kept while posting, so shutdown() cannot clear the core in between.
      std::weak_ptr<Gate> gate = gate_;
      responder->openStream(eventStreamHead(), [this, gate, id] {
        auto open = gate.lock();
        if (!open) return;
        std::lock_guard lock(open->mutex);
        if (open->core) open->core->post([this, id] { streamClosed(id); });
      });
      // Sent before subscribing, so it precedes any state event; it tells the browser to wait 1000
      // ms before reconnecting.
      responder->push("retry: 1000\n\n");
      page->events.subscribe([responder](const std::string& message) { return responder->push(message); });
    });
  };
  hooks.upload = [this](std::string id, std::string name, Bytes bytes, std::function<void(HttpResponse)> respond) {
    // Shared so that the posted lambda can be copied without copying the file, and can still move
    // from it without being mutable.
    auto file = std::make_shared<MediaFile>(
        MediaFile{std::move(name), "", std::make_shared<const Bytes>(std::move(bytes)), 0});
    core_.post([this, id = std::move(id), file, respond] {
      Page* page = find(id);
      if (!page) return respond(HttpResponse::text(410, std::string(kPageGone)));
      WorkspaceSession& session = page->session;
      // The session is captured by reference, which holds because Page objects are never removed
      // from the list while this object lives. No result means the session did not take the file,
      // answered with 409.
      session.addUpload(std::move(*file), [&session, respond](std::optional<AddedFiles> added) {
        if (!added) {
          return respond(HttpResponse::text(409, "Wait for the current operation to finish and try again."));
        }
        nlohmann::json ids = nlohmann::json::array();
        for (const AddedFile& file : *added) ids.push_back(file.id);
        nlohmann::json answer = {{"version", session.version()}, {"added", std::move(ids)}};
        respond(HttpResponse::text(200, answer.dump(), "application/json"));
      });
    });
  };
  hooks.layerUpload = [this](std::string id, std::string name, Bytes bytes,
                            std::function<void(HttpResponse)> respond) {
    auto file = std::make_shared<MediaFile>(
        MediaFile{std::move(name), "", std::make_shared<const Bytes>(std::move(bytes)), 0});
    core_.post([this, id = std::move(id), file, respond] {
      Page* page = find(id);
      if (!page) return respond(HttpResponse::text(410, std::string(kPageGone)));
      try {
        const LayerFileRef ref = page->session.addLayerFile(std::move(*file));
        // Unlike an ordinary upload this answers at once, with one file, as in {"file": {"id":
        // ..., "name": ...}}; a Failure becomes 413 with its own text.
        nlohmann::json answer = {{"file", {{"id", ref.id}, {"name", ref.name}}}};
        respond(HttpResponse::text(200, answer.dump(), "application/json"));
      } catch (const Failure& failure) {
        respond(HttpResponse::text(413, failure.what()));
      }
    });
  };
  return hooks;
}

}  // namespace corvelo
