/*
 * Owns the state of one workspace and carries out the user's commands on it. A typical command
 * checks whether it is allowed, edits state_, often through a free function of the same name, and
 * ends in changed(), which restores the invariants, refreshes the background work and schedules
 * one publish to the host. Blobs and source tokens live at the host and are released by explicit
 * calls, so code that drops an item must release it first. Delayed callbacks compare the
 * generation they started in with the current one, because a reset replaces the state under them.
 * state_ is used without a lock, so calls belong on the core's thread.
 */
#include "workspace/workspace_session.hpp"

#include <algorithm>
#include <iostream>

#include "engine/jobs/released_memory.hpp"
#include "engine/settings/settings_change.hpp"
#include "workspace/derived_values.hpp"
#include "workspace/runs/export_list.hpp"
#include "workspace/queue/media_types.hpp"
#include "workspace/queue/queue_operations.hpp"
#include "workspace/state_snapshot.hpp"

namespace corvelo {
namespace {

// Written by downloadOriginal and recognised by showMessage, which sends such texts to the
// activity log instead of the message line.
constexpr std::string_view kDownloadStarted = "Download started:";

// The field has two levels: the outer says the change mentions it, the inner holds a value. A
// field being cleared is present but empty, and counts as no value here.
bool holdsValue(const Clearable<double>& field) { return field && *field; }

// Where the preview starts after a settings change; later rules win.
void moveCursor(SourceItem& item, const SettingsChange& change, bool fullSettings) {
  const OutputSettings& settings = item.settings;
  if (fullSettings) {
    const double from = item.facts.cursor.value_or(settings.start);
    // With start 2 and end 5 a cursor at 9 moves to 5. An end below the start would give clamp
    // reversed bounds, which is undefined, so the upper bound is raised to the start.
    item.facts.cursor = std::clamp(from, settings.start, std::max(settings.start, settings.end));
  }
  if (holdsValue(change.frameTime) && settings.framePosition == "time") {
    item.facts.cursor = **change.frameTime;
  }
  // Converts a frame number to seconds: frame 48 at 24 frames a second is 2.0. The test for a
  // positive rate keeps the division valid.
  if (holdsValue(change.frameNumber) && item.facts.frameRate && *item.facts.frameRate > 0 &&
      settings.framePosition == "number") {
    item.facts.cursor = **change.frameNumber / *item.facts.frameRate;
  }
  if (change.start) item.facts.cursor = *change.start;
  // Steps just inside the end, so the preview shows the last moment that is kept: start 2 and end
  // 5 give 4.95. For an end of 2.02 the result 1.97 would fall before the trim and becomes 2.
  if (change.end) item.facts.cursor = std::max(settings.start, *change.end - 0.05);
}

}  // namespace

// The host is an abstract interface held by reference, so it must outlive the session; the
// destructor still calls it to release blobs and tokens.
WorkspaceSession::WorkspaceSession(Core& core, WorkspaceHost& host, WorkspaceOptions options)
    : core_(core), host_(host), options_(std::move(options)) {
  // If either function is missing the whole service is replaced, so later code can call both
  // without testing for an empty one.
  if (!options_.imageEdit.checkAvailable || !options_.imageEdit.submit) {
    options_.imageEdit = unconfiguredImageEditService();
  }
  composer_ = std::make_unique<AssistantComposer>(*this, options_.composerTimings);
  state_.naming.pattern = defaultPattern_;
  state_.foldersAvailable = host_.exportFoldersAvailable();
}

// Dropping alive_ first tells job callbacks that hold a weak pointer to it that the session is
// gone. The publish timer is cancelled next because its callback uses `this`.
WorkspaceSession::~WorkspaceSession() {
  alive_.reset();
  publishTimer_.cancel();
  releaseAll();
}

nlohmann::json WorkspaceSession::snapshot() const {
  return stateSnapshot(state_, version_, std::chrono::steady_clock::now());
}

// ---- snapshots ---------------------------------------------------------------

void WorkspaceSession::changed() {
  // Runs first, so that everything refreshed below and the next snapshot see a repaired state.
  keepInvariants(state_);
  composer_->followContext();
  refreshPreview();
  refreshBackgroundPass();
  refreshJoinedJobs();
  // Rises with each change, not with each publish: three quick changes may reach the view as one
  // snapshot whose version is three higher.
  ++version_;
  // A publish already scheduled is enough, because publish() takes its snapshot when it runs and
  // so includes this change.
  if (publishScheduled_) return;
  publishScheduled_ = true;
  // The first change after a quiet spell goes out on the next turn of the
  // loop; a burst is folded into one snapshot per interval.
  const auto now = std::chrono::steady_clock::now();
  // With an interval of 33 ms and the last publish 10 ms ago the wait is 23 ms; after 50 ms the
  // difference is negative and becomes 0.
  const auto wait = std::max(std::chrono::steady_clock::duration::zero(),
                             lastPublish_ + options_.snapshotInterval - now);
  publishTimer_ = core_.after(std::chrono::duration_cast<std::chrono::milliseconds>(wait), [this] { publish(); });
}

void WorkspaceSession::publish() {
  // Cleared before the host is called, so a change from here on schedules a new publish instead of
  // relying on this one.
  publishScheduled_ = false;
  lastPublish_ = std::chrono::steady_clock::now();
  host_.publishState(snapshot());
}

// ---- lifetime --------------------------------------------------------------

void WorkspaceSession::releaseAll() {
  // A run still going is told to stop; its results are dropped.
  stopRun();
  composer_->end();
  releaseDownloads();
  previewTimer_.cancel();
  previewCancel_.cancel();
  passTimer_.cancel();
  passCancel_.cancel();
  comparisonCancel_.cancel();
  comparisonKey_.clear();
  dropJoinedComparison();
  combinedTimer_.cancel();
  combinedCancel_.cancel();
  combinedKey_.clear();
  sectionTimer_.cancel();
  sectionCancel_.cancel();
  sectionKey_.clear();
  releaseJoinedSection();
  state_.joinedSection = {};
  releaseShownPreview();
  releaseRetiringPreviews();
  trimRequest_.cancel();
  releaseTrimStrip();
  // Items waiting for undo are no longer in state_.items, so their tokens and blobs are released
  // separately. Their timers are stopped first, as there will be nothing left to finalize.
  for (PendingDeletion& pending : state_.pendingDeletions) {
    pending.timer.cancel();
    releaseItem(pending.item);
  }
  state_.pendingDeletions.clear();
  for (const SourceItem& item : state_.items) releaseItem(item);
  state_.items.clear();
  // The combined output is an item of its own outside the queue, with blobs that the loop above
  // does not reach.
  if (state_.combined) releaseItem(*state_.combined);
  state_.combined.reset();
}

void WorkspaceSession::resetWorkspace() {
  // Must come before the state is replaced: the ids and tokens to release are stored in it.
  releaseAll();
  // Timers and jobs started before the reset carry the old number and give up when stale()
  // compares it. version_ is left alone and keeps rising.
  ++generation_;
  passKey_.clear();
  state_ = Workspace{};
  // The fresh Workspace has lost what the constructor filled in, so the pattern and the folder
  // flag are set again.
  state_.naming.pattern = defaultPattern_;
  state_.foldersAvailable = host_.exportFoldersAvailable();
  changed();
  returnReleasedMemory();
}

// Swallows the failure so that a loop releasing many items goes on to the rest, and so that the
// destructor does not throw.
void WorkspaceSession::releaseToken(const std::string& token) {
  try {
    host_.releaseSourceFile(token);
  } catch (const std::exception& error) {
    // A token the host no longer knows needs no release.
    std::cerr << "corvelo: releasing a source file failed: " << error.what() << "\n";
  }
}

void WorkspaceSession::releaseBlob(const std::optional<BlobRef>& blob) {
  if (blob) host_.releaseBlob(blob->id);
}

// The host keeps the bytes until releaseBlob is called with this reference, so whoever stores it
// must also release it.
BlobRef WorkspaceSession::holdBytes(SharedBytes bytes, const std::string& mediaType) {
  return BlobRef{host_.addBlob(std::move(bytes), mediaType), mediaType};
}

// Tells the host but leaves the references in the item. The caller must drop the item or its
// fields afterwards, or a second call would release the same ids again.
void WorkspaceSession::releaseItem(const SourceItem& item) {
  if (item.sourceToken) releaseToken(*item.sourceToken);
  releaseBlob(item.preview);
  releaseBlob(item.thumbnail);
  if (item.result) releaseBlob(item.result->address);
}

// ---- the queue and the views -----------------------------------------------

void WorkspaceSession::editItem(const std::string& id) {
  if (state_.exporting || state_.adding) return;
  // The qualifier picks the free function; inside the class the plain name means this method. It
  // answers whether anything changed, so a call without effect publishes nothing.
  if (corvelo::editItem(state_, id)) changed();
}

void WorkspaceSession::backToBatch() {
  corvelo::backToBatch(state_);
  changed();
}

void WorkspaceSession::toggleItemEnabled(const std::string& id, bool stayInBatch) {
  if (corvelo::toggleItemEnabled(state_, id, stayInBatch)) changed();
}

void WorkspaceSession::moveItem(const std::string& draggedId, const std::string& targetId) {
  if (state_.exporting || state_.adding) return;
  if (corvelo::moveItem(state_, draggedId, targetId)) changed();
}

// In the batch view the item is set aside for the undo period; in the other views it goes at once
// through deleteNow.
void WorkspaceSession::deleteItem(const std::string& id) {
  if (state_.exporting || state_.adding) return;
  auto& items = state_.items;
  auto found = std::find_if(items.begin(), items.end(), [&](const SourceItem& item) { return item.id == id; });
  if (found == items.end()) return;
  if (!isBatchView(state_)) return deleteNow(id);

  PendingDeletion pending;
  // Position, neighbours and enabled state are noted before the erase, which invalidates `found`.
  // The neighbours' ids let undo find the place even if the queue was reordered meanwhile.
  pending.index = static_cast<std::size_t>(found - items.begin());
  if (found != items.begin()) pending.previousId = std::prev(found)->id;
  if (std::next(found) != items.end()) pending.nextId = std::next(found)->id;
  pending.enabled = isEnabled(state_, id);
  pending.deadline = std::chrono::steady_clock::now() + options_.undoPeriod;
  pending.item = std::move(*found);
  items.erase(found);
  // The item's assistant draft, own panel and name override are left in place, so an undo finds
  // them again; finalizeDeletion removes them.
  std::erase(state_.selected, id);
  state_.savedPanels.erase("batch");
  state_.resultView = false;
  const std::uint64_t generation = generation_;
  // Captures the id by value, since the timer outlives this call, and the generation, so that a
  // reset in between leaves the new state untouched.
  pending.timer = core_.after(options_.undoPeriod, [this, id, generation] {
    if (!stale(generation)) finalizeDeletion(id);
  });
  state_.pendingDeletions.push_back(std::move(pending));
  changed();
}

// The id must be in the queue: the search result is used unchecked, and deleteItem has already
// returned for an unknown one.
void WorkspaceSession::deleteNow(const std::string& id) {
  const SourceItem* current = currentItem(state_);
  // Decided before the erase, because `current` points into the vector that is about to shift.
  const bool wasCurrent = current && current->id == id;
  auto& items = state_.items;
  auto found = std::find_if(items.begin(), items.end(), [&](const SourceItem& item) { return item.id == id; });
  releaseItem(*found);
  items.erase(found);
  std::erase(state_.selected, id);
  state_.fileAssistDrafts.erase(id);
  state_.savedPanels.erase(id);
  state_.savedPanels.erase("batch");
  const bool emptied = items.empty();
  // With the last item gone, what belonged to that batch goes too: panels, log, names, the
  // combined output, the draft and the message. The next file starts from the defaults.
  if (emptied) {
    state_.savedPanels.clear();
    state_.activity.clear();
    state_.naming = OutputNaming{defaultPattern_, {}};
  }
  if (wasCurrent || emptied) corvelo::backToBatch(state_);
  if (emptied) {
    if (state_.combined) releaseItem(*state_.combined);
    state_.combined.reset();
    state_.joinSelected = false;
    state_.batchAssistDraft = AssistDraft{};
    state_.message.clear();
    state_.tab = "Trim";
  }
  changed();
  returnReleasedMemory();
}

void WorkspaceSession::finalizeDeletion(const std::string& id) {
  auto& pendings = state_.pendingDeletions;
  auto found = std::find_if(pendings.begin(), pendings.end(),
                            [&](const PendingDeletion& pending) { return pending.item.id == id; });
  // Nothing to do if the deletion was undone in the meantime.
  if (found == pendings.end()) return;
  found->timer.cancel();
  // The host's token and blobs were kept until now because undo hands the item back with its
  // references unchanged.
  releaseItem(found->item);
  state_.fileAssistDrafts.erase(id);
  state_.savedPanels.erase(id);
  state_.naming.overrides.erase(id);
  pendings.erase(found);
  changed();
  returnReleasedMemory();
}

void WorkspaceSession::returnReleasedMemory() {
  core_.afterJobs(returnMemoryOfReleasedFiles);
}

// Takes back the newest deletion first; repeated calls work back through the older ones.
void WorkspaceSession::undoDeletion() {
  if (state_.exporting || state_.adding || state_.pendingDeletions.empty()) return;
  PendingDeletion pending = std::move(state_.pendingDeletions.back());
  state_.pendingDeletions.pop_back();
  pending.timer.cancel();
  auto& items = state_.items;
  auto indexOf = [&](const std::optional<std::string>& id) -> std::optional<std::size_t> {
    if (!id) return std::nullopt;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i].id == *id) return i;
    }
    return std::nullopt;
  };
  // Prefers the place before the old next neighbour, then the one after the previous, then the old
  // index. After deleting B from A, B, C it goes back before C wherever C now is; if C is gone it
  // follows A; if both are gone, index 1 is used, capped at the queue's length.
  std::size_t at = std::min(pending.index, items.size());
  if (auto next = indexOf(pending.nextId)) {
    at = *next;
  } else if (auto previous = indexOf(pending.previousId)) {
    at = *previous + 1;
  }
  // Copied before the item is moved into the queue, since the selection still needs it.
  const std::string id = pending.item.id;
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), std::move(pending.item));
  if (pending.enabled) state_.selected.push_back(id);
  changed();
}

// Hides the notice but leaves the timer running, so the item is still finalized when the period
// ends.
void WorkspaceSession::dismissDeletion() {
  if (state_.pendingDeletions.empty() || state_.pendingDeletions.back().dismissed) return;
  state_.pendingDeletions.back().dismissed = true;
  changed();
}

void WorkspaceSession::changeItemSettings(const SettingsChange& change,
                                          const std::optional<std::vector<std::string>>& ids,
                                          const std::optional<OutputSettings>& full) {
  std::vector<std::string> targets;
  // Given ids win; otherwise the change goes to every item in scope. Ids that no longer exist are
  // skipped below.
  if (ids) {
    targets = *ids;
  } else {
    for (const SourceItem* item : itemsInScope(state_)) targets.push_back(item->id);
  }
  // Combined images measure an aspect lock from the first item's output
  // size; combining comes with the joined outputs and passes it here then.
  const std::optional<OutputGeometry> reference;
  for (const std::string& id : targets) {
    SourceItem* item = findItem(state_, id);
    if (!item) continue;
    // `full` replaces the settings outright, and `change` then serves just to place the cursor.
    OutputSettings next = full ? *full : applySettingsChange(item->facts, item->settings, change, reference);
    // Picking what is already set (the same output type again) changes
    // nothing: the output, its estimate and its preview stay, since no new
    // preview would come to replace them.
    if (next != item->settings) {
      clearOutput(*item);
      item->settings = std::move(next);
    }
    // Runs even when the settings came out equal, so choosing the same start again still brings
    // the preview back to it.
    moveCursor(*item, change, full.has_value());
  }
  state_.resultView = false;
  changed();
}

void WorkspaceSession::clearOutput(SourceItem& item) {
  // The address goes away with the result, so the blob is released before the reset. Thumbnail and
  // source preview stay, as they do not depend on the settings.
  if (item.result) releaseBlob(item.result->address);
  item.result.reset();
  item.error.reset();
  item.estimate.reset();
  item.status = "Ready";
  item.progress = 0;
}

void WorkspaceSession::showMessage(const std::string& text, const std::string& prefix) {
  // "Download started: a.gif" with the prefix "Saved." is logged and leaves "Saved." as the
  // message; any other text, say "Skipped b.gif", gives "Saved. Skipped b.gif".
  if (text.starts_with(kDownloadStarted)) {
    state_.activity.log(kPlaceOnDevice, text);
    state_.message = prefix;
  } else {
    state_.message = prefix.empty() ? text : prefix + " " + text;
  }
  changed();
}

void WorkspaceSession::log(const std::string& place, const std::string& detail) {
  state_.activity.log(place, detail);
  changed();
}

void WorkspaceSession::setLogOpen(bool open) {
  state_.activity.open = open;
  changed();
}

void WorkspaceSession::setQueueExpanded(bool expanded) {
  state_.queueExpanded = expanded;
  changed();
}

void WorkspaceSession::openAddPanel() {
  if (isBusy(state_)) return;
  state_.addPanelOpen = true;
  changed();
}

void WorkspaceSession::closeAddPanel() {
  state_.addPanelOpen = false;
  changed();
}

void WorkspaceSession::openFiles(bool managingBatch) {
  if (state_.exporting || state_.adding) return;
  state_.showFiles = true;
  state_.managingBatch = managingBatch;
  changed();
}

void WorkspaceSession::closeFiles() {
  if (!state_.showFiles) return;
  state_.showFiles = false;
  changed();
}

void WorkspaceSession::enableAllFiles(bool enabled) {
  if (state_.exporting) return;
  if (corvelo::enableAll(state_, enabled)) changed();
}

void WorkspaceSession::finishFiles() {
  if (corvelo::finishChoosingFiles(state_)) changed();
}

void WorkspaceSession::downloadOriginal(const std::string& id) {
  const SourceItem* item = findItem(state_, id);
  // Works for items whose bytes are held in memory; the others are passed over silently.
  if (item == nullptr || !item->file.bytes) return;
  // The file's own type wins, then one derived from its name, then the generic binary type, so the
  // download always has one.
  std::string mediaType = item->file.mimeType;
  if (mediaType.empty()) mediaType = mediaTypeForName(item->name);
  if (mediaType.empty()) mediaType = "application/octet-stream";
  startDownload({item->file.bytes, item->name, mediaType});
  // Like a save's download, it is reported in the log; the message line had older news.
  state_.activity.log(kPlaceOnDevice, std::string(kDownloadStarted) + " " + item->name);
  state_.message.clear();
  changed();
}

void WorkspaceSession::revealOriginal(const std::string& id) {
  const SourceItem* item = findItem(state_, id);
  if (item == nullptr || !item->sourceToken) return;
  std::weak_ptr<bool> alive = alive_;
  const std::uint64_t generation = generation_;
  WorkspaceHost& host = host_;
  // The job captures the host and a copy of the token, not `this`, because the session may be
  // destroyed while the file manager is being asked.
  core_.runJob([&host, token = *item->sourceToken] { return host.revealSourceFile(token); },
               [this, alive, generation](JobOutcome<std::optional<std::string>> outcome) {
                 // `alive` is tested first: stale() reads a member, which is valid only while the
                 // session exists.
                 if (alive.expired() || stale(generation)) return;
                 std::optional<std::string> failure;
                 try {
                   // take() throws what the job threw, so an exception and a returned failure text
                   // both end up as the message.
                   failure = outcome.take();
                 } catch (const std::exception& error) {
                   failure = error.what();
                 }
                 if (failure) showMessage(*failure);
               });
}

void WorkspaceSession::setDefaultPattern(const std::optional<std::string>& stored) {
  const std::string pattern = readDefaultPattern(stored);
  // The page hands the stored value over once it loaded; a pattern the user
  // already set stays.
  if (state_.naming.pattern == defaultPattern_) state_.naming.pattern = pattern;
  // Replaced after the comparison above, which needs the old default. With default "A", an
  // untouched "A" becomes the stored "B", while a user's "C" stays.
  defaultPattern_ = pattern;
  changed();
}

void WorkspaceSession::renameOutput(const std::string& id, const std::string& mode, const std::string& text) {
  if (isBusy(state_)) return;
  const std::string trimmed = trimmedText(text);
  if (mode == "pattern") {
    state_.naming.pattern = trimmed;
  } else {
    if (!findItem(state_, id)) return;
    // Empty or blank text removes the item's own name, which returns it to the pattern.
    if (trimmed.empty()) {
      state_.naming.overrides.erase(id);
    } else {
      state_.naming.overrides[id] = trimmed;
    }
  }
  changed();
}

std::optional<std::string> WorkspaceSession::previewOutputName(const std::string& id, const std::string& mode,
                                                               const std::string& text) const {
  const SourceItem* item = findItem(state_, id);
  if (!item) return std::nullopt;
  // Works on a copy and applies the edit by the same rules as renameOutput, so the name can be
  // shown while typing without touching the state.
  OutputNaming naming = state_.naming;
  const std::string trimmed = trimmedText(text);
  if (mode == "pattern") {
    naming.pattern = trimmed;
  } else if (trimmed.empty()) {
    naming.overrides.erase(id);
  } else {
    naming.overrides[id] = trimmed;
  }
  for (const PlannedOutput& planned : planOutputNames(planningListFor(state_, *item), naming)) {
    // For a pattern, the first item without its own name is the sample, since an overridden one
    // would not show the pattern. If all have their own names, the answer is empty.
    const bool wanted = mode == "pattern" ? !naming.overrides.contains(planned.item->id) : planned.item == item;
    if (wanted) return planned.name;
  }
  return std::nullopt;
}

void WorkspaceSession::setExporting(bool exporting) {
  state_.exporting = exporting;
  changed();
}

}  // namespace corvelo
