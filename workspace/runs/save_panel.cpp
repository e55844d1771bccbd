// The save panel's side of the workspace: prepared saves with their names
// fixed, the save button, the destination and its folder dialog, and the
// downloads handed to the page.
#include <algorithm>
#include <iostream>

#include "engine/failure.hpp"
#include "workspace/derived_values.hpp"
#include "workspace/runs/export_list.hpp"
#include "workspace/workspace_session.hpp"

namespace corvelo {
namespace {

// Shown in place of the host's own error text, which goes to the log.
constexpr const char* kPickerFailure = "Could not open the folder picker. Try again.";

}  // namespace

// Without a list, the current export list is planned. The result holds ids, names, destination and
// conflict rule by value, so later changes to the panel do not alter a save already prepared.
PreparedSave WorkspaceSession::prepareSave(const std::optional<std::vector<const SourceItem*>>& list) const {
  PreparedSave prepared;
  for (const PlannedOutput& planned : planOutputNames(list ? *list : exportList(state_), state_.naming)) {
    prepared.plan.emplace_back(planned.item->id, planned.name);
  }
  prepared.destination = state_.saveDestination;
  prepared.conflict = state_.conflict;
  return prepared;
}

// Resolves the plan against the current state, runs saveOutputs as a job and reports through done.
// Ids outside the plan are ignored, and files keep the plan's order, not that of ids. A refusal
// calls done before this returns.
void WorkspaceSession::runSave(const PreparedSave& prepared, const std::vector<std::string>& ids,
                               std::function<void(SaveReport)> done) {
  if (state_.saveInProgress) return done({std::nullopt, "A save is already in progress."});
  std::vector<SaveEntry> entries;
  for (const auto& [id, name] : prepared.plan) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) continue;
    const SourceItem* item = findItem(state_, id);
    // The combined output is kept apart from the listed items, so its id needs a lookup of its
    // own.
    if (!item && state_.combined && state_.combined->id == id) item = &*state_.combined;
    // An item that has vanished or has no result still makes an entry with null bytes, so
    // saveOutputs refuses the batch by name instead of quietly leaving the file out.
    SaveEntry entry{name, item ? item->name : name, nullptr, ""};
    if (item && item->result) {
      entry.bytes = item->result->output.blob;
      entry.mimeType = item->result->output.mimeType;
    }
    entries.push_back(std::move(entry));
  }
  state_.saveInProgress = true;
  changed();
  // The writer captures the host rather than this, so the job does not reach through the session.
  // The host must outlive the job.
  WorkspaceHost& host = host_;
  FolderWriter write = [&host](const std::string& token, const std::string& name, std::span<const std::uint8_t> bytes,
                               const std::string& conflict) { return host.writeExportFile(token, name, bytes, conflict); };
  std::weak_ptr<bool> alive = alive_;
  const std::uint64_t generation = generation_;
  core_.runJob(
      [entries = std::move(entries), destination = prepared.destination, conflict = prepared.conflict, write] {
        return saveOutputs(entries, destination, conflict, write);
      },
      [this, alive, generation, done = std::move(done)](JobOutcome<SaveOutcome> outcome) {
        // The liveness test comes first because stale() is a call on this. A dropped outcome
        // changes no state and does not call done.
        if (alive.expired() || stale(generation)) return;
        // Cleared before take(), which may throw, so a failed save also lets the next one start.
        state_.saveInProgress = false;
        SaveReport report;
        try {
          SaveOutcome saved = outcome.take();
          // Inside the try, so an error while starting the download is reported as a failure too.
          // The report text is set last, which leaves exactly one of report and failure filled.
          if (saved.download) startDownload(*saved.download);
          report.report = std::move(saved.report);
        } catch (const std::exception& failure) {
          report.failure = failure.what();
        }
        changed();
        done(std::move(report));
      });
}

// Without ids, picks the items in scope that have a result. If there are none, the empty batch
// comes back as the "Export at least one file" failure. During an export it does nothing except
// call done.
void WorkspaceSession::save(const std::optional<std::vector<std::string>>& ids, std::function<void()> done) {
  if (state_.exporting) {
    if (done) done();
    return;
  }
  std::vector<std::string> chosen;
  if (ids) {
    chosen = *ids;
  } else {
    for (const SourceItem* item : itemsInScope(state_)) {
      if (item->result) chosen.push_back(item->id);
    }
  }
  runSave(prepareSave(), chosen, [this, done = std::move(done)](SaveReport report) {
    if (report.report) {
      showMessage(*report.report);
    } else {
      state_.message = "Error: " + *report.failure;
      changed();
    }
    if (done) done();
  });
}

// Holds the bytes as a blob for the page and arms a timer that frees it after kDownloadHold. The
// timer finds the download by id, since the entry may be gone by then.
void WorkspaceSession::startDownload(const DownloadRequest& request) {
  StartedDownload download;
  download.id = ++downloadCount_;
  download.blob = holdBytes(request.bytes, request.mediaType);
  download.name = request.name;
  const std::uint64_t id = download.id;
  download.release = core_.after(kDownloadHold, [this, id] {
    auto& downloads = state_.downloads;
    auto found = std::find_if(downloads.begin(), downloads.end(), [id](const auto& entry) { return entry.id == id; });
    if (found == downloads.end()) return;
    releaseBlob(found->blob);
    downloads.erase(found);
    changed();
  });
  state_.downloads.push_back(std::move(download));
}

void WorkspaceSession::releaseDownloads() {
  for (StartedDownload& download : state_.downloads) {
    // The entries carry the timer and blob handles, so both are dealt with before the list is
    // cleared.
    download.release.cancel();
    releaseBlob(download.blob);
  }
  state_.downloads.clear();
}

void WorkspaceSession::chooseExportFolder(std::function<void(PickedFolder)> done) {
  if (!host_.exportFoldersAvailable()) return done({std::nullopt, "", kPickerFailure});
  std::weak_ptr<bool> alive = alive_;
  const std::uint64_t generation = generation_;
  Core& core = core_;
  // The callback reaches the core through its own reference and leaves this alone until the posted
  // step has checked that the session is alive.
  host_.pickExportDirectory([this, &core, alive, generation, done = std::move(done)](PickedFolder picked) {
    core.post([this, alive, generation, done, picked = std::move(picked)]() mutable {
      if (alive.expired()) return;
      if (picked.failure) {
        std::cerr << "corvelo: the folder dialog failed: " << *picked.failure << "\n";
        picked.failure = kPickerFailure;
      } else if (picked.token && !stale(generation)) {
        state_.chosenFolder = SaveDestination{"desktop", *picked.token, picked.label};
      }
      done(std::move(picked));
    });
  });
}

void WorkspaceSession::setSaveDestination(const std::string& kind, const std::string& conflict) {
  if (isBusy(state_) || state_.saveInProgress) return;
  if (kind == "desktop") {
    // With no folder picked yet the request is dropped whole, so the conflict rule stays as it was
    // too.
    if (!state_.chosenFolder) return;
    state_.saveDestination = *state_.chosenFolder;
  } else {
    state_.saveDestination = SaveDestination{};
  }
  state_.conflict = conflict;
  changed();
}

}  // namespace corvelo
