// Conversion runs: items converted one after another on job threads, each
// with its own cancellation signal; statuses and progress in the workspace;
// the limit on held outputs; the summary and the automatic save.
#include <atomic>

#include "engine/dispatch/convert_item.hpp"
#include "engine/failure.hpp"
#include "workspace/derived_values.hpp"
#include "workspace/export_list.hpp"
#include "workspace/workspace_session.hpp"

namespace corvelo {

// The state of one export, owned by run_ and passed along through runNext, runItemDone, runFinish
// and runEnd. Items are held by id because they can leave the workspace between two conversions;
// next is the index in ids of the item being converted or due next.
struct WorkspaceSession::ExportRun {
  std::vector<std::string> ids;
  std::size_t next = 0;
  bool cancelRequested = false;
  std::optional<CancelToken> current;  // the conversion running now
  PreparedSave save;
  std::function<void()> done;
};

namespace {

constexpr const char* kMemoryLimitText = "Exports exceed this prototype\u2019s 150 MB memory limit.";

// The newest progress of a conversion; at most one update waits on the core
// loop at a time, so a chatty encoder never floods it.
struct ProgressMailbox {
  // Written by the progress callback and read on the core loop, hence atomic; intermediate values
  // may be overwritten unread.
  std::atomic<double> value{0};
  std::atomic<bool> waiting{false};
};

}  // namespace

// Sums the combined output, if there is one, and each item's result. runItemDone checks this total
// before it keeps another output.
std::int64_t WorkspaceSession::heldOutputBytes() const {
  std::int64_t total = state_.combined ? state_.combined->output.bytes : 0;
  for (const SourceItem& item : state_.items) {
    if (item.result) total += item.result->output.bytes;
  }
  return total;
}

// Without ids the items in scope are exported; with ids, the unknown ones are dropped. A request
// that cannot start, because an export or an adding is under way or nothing is left to convert,
// still calls done, so a caller waiting on it is not left hanging.
void WorkspaceSession::exportItems(const std::optional<std::vector<std::string>>& ids, std::function<void()> done) {
  auto ignored = [&done] {
    if (done) done();
  };
  if (state_.exporting || state_.adding) return ignored();
  std::vector<const SourceItem*> list;
  if (ids) {
    for (const std::string& id : *ids) {
      if (const SourceItem* item = findItem(state_, id)) list.push_back(item);
    }
  } else {
    list = itemsInScope(state_);
  }
  if (list.empty()) return ignored();

  auto run = std::make_shared<ExportRun>();
  run->done = std::move(done);
  // Names, destination and policy are fixed now, before anything converts.
  if (!ids) {
    run->save = prepareSave();
  } else if (list.size() == 1) {
    // A single item brings the whole list it is planned in, so its position and duplicate number
    // can be worked out among its neighbours instead of as the first of one.
    run->save = prepareSave(planningListFor(state_, *list.front()));
  } else {
    run->save = prepareSave(list);
  }
  for (const SourceItem* item : list) run->ids.push_back(item->id);

  state_.exporting = true;
  state_.message.clear();
  state_.resultView = false;
  // Old results go before the first conversion starts, so they no longer count in heldOutputBytes.
  // The blob is released first because its address is stored in the result being reset.
  for (const std::string& id : run->ids) {
    SourceItem& item = *findItem(state_, id);
    if (item.result) releaseBlob(item.result->address);
    item.result.reset();
    item.error.reset();
    item.status = "Queued";
    item.progress = 0;
  }
  run_ = run;
  changed();
  runNext(run);
}

// Only asks for the end: the running conversion still reports through runItemDone, and runNext
// then marks the remaining items. Once saving has begun the request is ignored.
void WorkspaceSession::cancelExport() {
  if (!run_ || state_.saving) return;
  run_->cancelRequested = true;
  if (run_->current) run_->current->cancel();
  changed();
}

// Abandons the run without runFinish, runEnd or done. Callbacks still on their way find that their
// run is no longer run_ and return.
void WorkspaceSession::stopRun() {
  if (run_ && run_->current) run_->current->cancel();
  run_.reset();
}

void WorkspaceSession::runNext(const std::shared_ptr<ExportRun>& run) {
  SourceItem* item = nullptr;
  // Skips items that have been removed and, after a cancel, marks the rest. With ids a, b, c and a
  // cancel during a, this starts at index 1, sets b and c to Cancelled and goes on to runFinish.
  while (run->next < run->ids.size()) {
    item = findItem(state_, run->ids[run->next]);
    if (item && !run->cancelRequested) break;
    if (item) item->status = "Cancelled";
    item = nullptr;
    ++run->next;
  }
  if (!item) return runFinish(run);

  item->status = "Exporting";
  item->progress = 0;
  changed();

  ConversionSource source{item->facts, item->file};
  // The job gets its own copy of the settings and the callbacks look the item up again by id,
  // because this pointer may be stale by the time they run.
  OutputSettings settings = item->settings;
  CancelToken signal;
  // Kept on the run so that cancelExport and stopRun can reach the conversion.
  run->current = signal;
  const std::string id = item->id;
  auto mailbox = std::make_shared<ProgressMailbox>();
  std::weak_ptr<ExportRun> weakRun = run;
  std::weak_ptr<bool> alive = alive_;
  Core& core = core_;
  ProgressCallback onProgress = [this, &core, mailbox, weakRun, alive, id](double progress) {
    mailbox->value = progress;
    // An update is already queued and will read the value just stored, so no second one is posted.
    if (mailbox->waiting.exchange(true)) return;
    core.post([this, mailbox, weakRun, alive, id] {
      // Cleared before the value is read: progress arriving after this point posts a new update.
      // Clearing it after the read could lose the last value.
      mailbox->waiting = false;
      if (alive.expired()) return;
      auto run = weakRun.lock();
      if (!run || run != run_) return;
      SourceItem* item = findItem(state_, id);
      // An update that arrives after the conversion has ended must not overwrite the final
      // progress.
      if (!item || item->status != "Exporting") return;
      item->progress = std::clamp(mailbox->value.load(), 0.0, 1.0);
      changed();
    });
  };
  auto convert = options_.convert ? options_.convert : [](const ConversionSource& source, const OutputSettings& settings,
                                                          const ProgressCallback& onProgress,
                                                          const CancelToken& signal) {
    return convertItem(source, settings, onProgress, signal);
  };
  core_.runJob(
      [convert, source = std::move(source), settings = std::move(settings), onProgress, signal] {
        return convert(source, settings, onProgress, signal);
      },
      [this, weakRun, alive, id](JobOutcome<ConversionResult> outcome) {
        // Checked before run_ is touched, since the session may be gone when the job ends.
        if (alive.expired()) return;
        auto run = weakRun.lock();
        if (!run || run != run_) return;
        runItemDone(run, id, std::move(outcome));
      });
}

// Advances the run even when the item was removed meanwhile; its outcome is then dropped. A
// failure is recorded on the item and the run goes on with the next one.
void WorkspaceSession::runItemDone(const std::shared_ptr<ExportRun>& run, const std::string& id,
                                   JobOutcome<ConversionResult> outcome) {
  run->current.reset();
  ++run->next;
  if (SourceItem* item = findItem(state_, id)) {
    try {
      ConversionResult result = outcome.take();
      // The item's earlier result was reset in exportItems, so it is not counted twice. An output
      // that exactly reaches the limit is kept.
      if (heldOutputBytes() + result.bytes > kHeldOutputLimit) throw Failure(kMemoryLimitText);
      BlobRef address = holdBytes(result.blob, result.mimeType);
      item->result = HeldOutput{std::move(result), std::move(address)};
      item->status = "Complete";
      item->progress = 1;
    } catch (const Cancelled& cancelled) {
      item->error = cancelled.what();
      // A conversion that stops as cancelled without a request from cancelExport counts as failed.
      item->status = run->cancelRequested ? "Cancelled" : "Failed";
    } catch (const std::exception& failure) {
      item->error = std::string("Error: ") + failure.what();
      item->status = run->cancelRequested ? "Cancelled" : "Failed";
    }
  }
  changed();
  runNext(run);
}

// Counts the completed items against all ids of the run, including items removed since: two
// completed out of three gives "2 of 3 exports complete." The automatic save follows only if the
// run was not cancelled and something completed.
void WorkspaceSession::runFinish(const std::shared_ptr<ExportRun>& run) {
  run->current.reset();
  std::vector<std::string> completed;
  for (const std::string& id : run->ids) {
    const SourceItem* item = findItem(state_, id);
    if (item && item->status == "Complete" && item->result) completed.push_back(id);
  }
  const std::string summary =
      std::to_string(completed.size()) + " of " + std::to_string(run->ids.size()) + " exports complete.";
  state_.message = summary;
  if (run->cancelRequested) {
    state_.message += " Export cancelled; no automatic save started. Completed files remain available to save.";
    return runEnd(run);
  }
  if (completed.empty()) return runEnd(run);

  state_.saving = true;
  changed();
  std::weak_ptr<ExportRun> weakRun = run;
  runSave(run->save, completed, [this, weakRun, summary](SaveReport report) {
    auto run = weakRun.lock();
    if (!run || run != run_) return;
    if (report.report) {
      showMessage(*report.report, summary);
    } else {
      state_.message = summary + " Could not save automatically: Error: " + *report.failure +
                       ". Converted files are retained; use the save/download button to retry.";
    }
    runEnd(run);
  });
}

// Clears run_ and the flags before calling done, so done can start another export. The caller's
// shared pointer keeps the run alive until then.
void WorkspaceSession::runEnd(const std::shared_ptr<ExportRun>& run) {
  if (run != run_) return;
  run_.reset();
  state_.saving = false;
  state_.exporting = false;
  changed();
  if (run->done) run->done();
}

}  // namespace corvelo
