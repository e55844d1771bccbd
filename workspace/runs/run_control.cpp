// Conversion runs: items converted one after another on job threads, each
// with its own cancellation signal, or one joined or combined output for the
// batch; statuses and progress in the workspace; the limit on held outputs;
// the summary and the automatic save.
#include <atomic>

#include "engine/dispatch/convert_item.hpp"
#include "engine/failure.hpp"
#include "engine/layers/retime_layers.hpp"
#include "workspace/derived_values.hpp"
#include "workspace/runs/export_list.hpp"
#include "workspace/joined/joined_output.hpp"
#include "workspace/workspace_session.hpp"

namespace corvelo {

// The state of one run, whether over items or for one output. The session owns the live run
// through run_; job and save callbacks hold it weakly and compare it with run_, so a callback that
// arrives after the run has ended or been replaced changes nothing.
struct WorkspaceSession::ExportRun {
  // The items in conversion order, or the single id of the joined or combined output. Ids are kept
  // instead of pointers because an item may be gone by the time a callback looks it up.
  std::vector<std::string> ids;
  // A joined or combined run: its record, and the configuration it is made for.
  std::optional<SourceItem> output;
  // Stored with the output's byte count in joinedExactSize on success. Without a key, that field
  // is left as it was.
  std::optional<std::string> configKey;
  std::size_t next = 0;
  // Tells a cancel that was asked for from a converter that stopped by itself: the first gives the
  // status "Cancelled", the second "Failed".
  bool cancelRequested = false;
  std::optional<CancelToken> current;  // the conversion running now
  PreparedSave save;
  // Called by runEnd. A run dropped through stopRun ends without this call.
  std::function<void()> done;
};

namespace {

constexpr const char* kMemoryLimitText = "Exports exceed this prototype\u2019s 150 MB memory limit.";
constexpr const char* kCombinedMemoryLimitText = "Exports exceed the 150 MB memory limit.";
constexpr const char* kCombinedPrefix = "Combined export complete.";

// The newest progress of a conversion; at most one update waits on the core
// loop at a time, so a chatty encoder never floods it.
struct ProgressMailbox {
  std::atomic<double> value{0};
  std::atomic<bool> waiting{false};
};

// Adds up the declared output.bytes of the items alone. heldOutputBytes adds the combined output
// to this, while combinedDone leaves that out because it is about to replace it.
std::int64_t itemOutputBytes(const Workspace& state) {
  std::int64_t total = 0;
  for (const SourceItem& item : state.items) {
    if (item.result) total += item.result->output.bytes;
  }
  return total;
}

// A failure as the message line and item errors show it.
std::string textForm(const std::exception_ptr& failure) {
  try {
    // Rethrowing makes the stored exception's type available to the handlers. Cancelled comes
    // first so that its text is shown without the "Error: " prefix.
    std::rethrow_exception(failure);
  } catch (const Cancelled& cancelled) {
    return cancelled.what();
  } catch (const std::exception& error) {
    return std::string("Error: ") + error.what();
  } catch (...) {
    return "Error: unknown failure";
  }
}

}  // namespace

std::int64_t WorkspaceSession::heldOutputBytes() const {
  std::int64_t total = itemOutputBytes(state_);
  if (state_.combined && state_.combined->result) total += state_.combined->result->output.bytes;
  return total;
}

// Starts a run over the given ids or, without ids, over the items in scope. A request that is
// refused or finds no items still calls done, before this method returns, so a caller waiting for
// it is not left hanging.
void WorkspaceSession::exportItems(const std::optional<std::vector<std::string>>& ids, std::function<void()> done) {
  auto ignored = [&done] {
    if (done) done();
  };
  if (state_.exporting || state_.adding || !state_.composer.previews.empty()) return ignored();
  // The batch's export button makes the one joined or combined file.
  if (!ids && isBatchView(state_) && deriveJoined(state_).active()) return exportJoined(std::move(done));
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
    // A single item is planned with the list it belongs to, so its name keeps its place there: the
    // second of two clip.wav files is still saved as "clip-corvelo (2)" when exported alone.
    run->save = prepareSave(planningListFor(state_, *list.front()));
  } else {
    run->save = prepareSave(list);
  }
  for (const SourceItem* item : list) run->ids.push_back(item->id);

  state_.exporting = true;
  state_.message.clear();
  state_.resultView = false;
  for (const std::string& id : run->ids) {
    SourceItem& item = *findItem(state_, id);
    // Old outputs of the whole run are released before the first conversion, so they do not count
    // against the held limit while their replacements are made.
    if (item.result) releaseBlob(item.result->address);
    item.result.reset();
    item.error.reset();
    item.status = "Queued";
    item.progress = 0;
  }
  // Must be set before runNext, because the callbacks and runEnd ignore a run that is not run_.
  run_ = run;
  changed();
  runNext(run);
}

// Raises the signal and leaves the ending to the running job's outcome, which then leads to
// runFinish or runEnd. Ignored once saving has begun.
void WorkspaceSession::cancelExport() {
  if (!run_ || state_.saving) return;
  run_->cancelRequested = true;
  if (run_->current) run_->current->cancel();
  changed();
}

// Drops the run at once, with no statuses, summary or done call. The job's later callbacks find
// that the run is no longer run_ and return.
void WorkspaceSession::stopRun() {
  if (run_ && run_->current) run_->current->cancel();
  run_.reset();
}

// Starts the next item that still exists, or finishes the run. After a cancel request the loop
// walks to the end, marking each remaining item "Cancelled" without converting it. Ids whose items
// are gone are skipped but still count in the summary's total.
void WorkspaceSession::runNext(const std::shared_ptr<ExportRun>& run) {
  SourceItem* item = nullptr;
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

  ConversionSource source{item->facts, item->file, state_.layerFiles};
  // A local copy, so the shared layers set below go into this conversion and not into the item's
  // own settings.
  OutputSettings settings = item->settings;
  // Shared layers go onto each export of an unjoined batch, fitted to it.
  if (isBatchView(state_) && !state_.joinSelected && !state_.batchLayers.empty()) {
    settings.layers = batchLayersFor(item->facts, settings, state_.batchLayers, state_.selected.size() > 1);
  }
  CancelToken signal;
  // The run's token and the one given to the job share a signal, which is how cancelExport reaches
  // the job thread.
  run->current = signal;
  const std::string id = item->id;
  auto mailbox = std::make_shared<ProgressMailbox>();
  std::weak_ptr<ExportRun> weakRun = run;
  std::weak_ptr<bool> alive = alive_;
  Core& core = core_;
  ProgressCallback onProgress = [this, &core, mailbox, weakRun, alive, id](double progress) {
    // The value is stored before the flag is tested, so an update already waiting picks it up. If
    // 0.2, 0.3 and 0.4 arrive before the loop gets to run, one task is posted and it shows 0.4.
    mailbox->value = progress;
    if (mailbox->waiting.exchange(true)) return;
    core.post([this, mailbox, weakRun, alive, id] {
      // Cleared before the value is read: a report that comes later posts a new task instead of
      // being lost.
      mailbox->waiting = false;
      if (alive.expired()) return;
      auto run = weakRun.lock();
      if (!run || run != run_) return;
      SourceItem* item = findItem(state_, id);
      // A late update must not overwrite the final progress of an item that is already complete or
      // failed.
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
        // The alive check comes first because `this` may be used only while the session exists.
        if (alive.expired()) return;
        auto run = weakRun.lock();
        if (!run || run != run_) return;
        runItemDone(run, id, std::move(outcome));
      });
}

void WorkspaceSession::runItemDone(const std::shared_ptr<ExportRun>& run, const std::string& id,
                                   JobOutcome<ConversionResult> outcome) {
  // Records one item's outcome and moves on. take() throws what the conversion threw, so a failure
  // ends up in the item's error and the run continues.
  run->current.reset();
  ++run->next;
  if (SourceItem* item = findItem(state_, id)) {
    try {
      ConversionResult result = outcome.take();
      // Checked before holdBytes, so a refused output gets no address. With 140 MB held, 15 MB
      // more makes 155 and fails, while 10 MB makes exactly 150 and passes.
      if (heldOutputBytes() + result.bytes > kHeldOutputLimit) throw Failure(kMemoryLimitText);
      BlobRef address = holdBytes(result.blob, result.mimeType);
      item->result = HeldOutput{std::move(result), std::move(address)};
      item->status = "Complete";
      item->progress = 1;
    } catch (const Cancelled& cancelled) {
      item->error = cancelled.what();
      item->status = run->cancelRequested ? "Cancelled" : "Failed";
    } catch (const std::exception& failure) {
      item->error = std::string("Error: ") + failure.what();
      item->status = run->cancelRequested ? "Cancelled" : "Failed";
    }
  }
  changed();
  runNext(run);
}

// Counts the completed items, writes the summary and starts the automatic save. A cancelled run,
// or one with nothing completed, ends here without saving.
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

  // From here cancelExport does nothing, since the conversions are over.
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

void WorkspaceSession::exportCombinedOutput(SourceItem output, CombinedProducer produce,
                                            std::optional<std::string> configKey, std::function<void()> done) {
  if (state_.exporting || state_.adding) {
    if (done) done();
    return;
  }
  // A joined audio comparison being prepared stops; a finished one stays.
  if (state_.joinedComparisonRun.running) {
    comparisonCancel_.cancel();
    comparisonKey_.clear();
    state_.joinedComparisonRun = {};
  }
  auto run = std::make_shared<ExportRun>();
  run->done = std::move(done);
  output.status = "Exporting";
  output.progress = 0;
  output.result.reset();
  output.error.reset();
  run->output = std::move(output);
  run->configKey = std::move(configKey);
  // Read from run->output, because the parameter was moved from just above.
  run->ids.push_back(run->output->id);
  // The name, destination and policy are fixed now.
  run->save = prepareSave(std::vector<const SourceItem*>{&*run->output});
  CancelToken signal;
  run->current = signal;

  state_.message.clear();
  state_.exporting = true;
  state_.joinedProgress = 0;
  run_ = run;
  changed();

  auto mailbox = std::make_shared<ProgressMailbox>();
  std::weak_ptr<ExportRun> weakRun = run;
  std::weak_ptr<bool> alive = alive_;
  Core& core = core_;
  ProgressCallback onProgress = [this, &core, mailbox, weakRun, alive](double progress) {
    mailbox->value = progress;
    if (mailbox->waiting.exchange(true)) return;
    core.post([this, mailbox, weakRun, alive] {
      mailbox->waiting = false;
      if (alive.expired()) return;
      auto run = weakRun.lock();
      // combinedDone clears current, so a late progress update cannot pull joinedProgress back
      // from 1.
      if (!run || run != run_ || !run->current) return;
      state_.joinedProgress = std::clamp(mailbox->value.load(), 0.0, 1.0);
      run->output->progress = state_.joinedProgress;
      changed();
    });
  };
  core_.runJob(
      [produce = std::move(produce), onProgress, signal] {
        ConversionResult result = produce(onProgress, signal);
        // An output that arrives after the signal was raised is not kept.
        if (signal.cancelled()) throw Cancelled("Cancelled");
        return result;
      },
      [this, weakRun, alive](JobOutcome<ConversionResult> outcome) {
        if (alive.expired()) return;
        auto run = weakRun.lock();
        if (!run || run != run_) return;
        combinedDone(run, std::move(outcome));
      });
}

void WorkspaceSession::combinedDone(const std::shared_ptr<ExportRun>& run, JobOutcome<ConversionResult> outcome) {
  run->current.reset();
  SourceItem& output = *run->output;
  try {
    // Taking the result and checking the limit both come before the old output is released, so a
    // failure in either leaves the previous combined output in place.
    ConversionResult result = outcome.take();
    // The previous combined output is replaced, so only the items' outputs count.
    if (itemOutputBytes(state_) + result.bytes > kHeldOutputLimit) throw Failure(kCombinedMemoryLimitText);
    if (state_.combined) releaseItem(*state_.combined);
    state_.combined.reset();
    // Read now, because result is moved into the output before the exact size is stored.
    const std::int64_t bytes = result.bytes;
    BlobRef address = holdBytes(result.blob, result.mimeType);
    output.result = HeldOutput{std::move(result), std::move(address)};
    output.status = "Complete";
    output.progress = 1;
    state_.combined = output;
    state_.joinedProgress = 1;
    if (run->configKey) state_.joinedExactSize = JoinedExactSize{*run->configKey, bytes};
  } catch (...) {
    output.status = run->cancelRequested ? "Cancelled" : "Failed";
    output.error = textForm(std::current_exception());
    state_.message = run->cancelRequested ? "Combined export cancelled." : "Combined export: " + *output.error;
    return runEnd(run);
  }

  state_.saving = true;
  changed();
  std::weak_ptr<ExportRun> weakRun = run;
  runSave(run->save, run->ids, [this, weakRun](SaveReport report) {
    auto run = weakRun.lock();
    if (!run || run != run_) return;
    if (report.report) {
      showMessage(*report.report, kCombinedPrefix);
    } else {
      // The output is kept by now, whatever the save did. Host texts may end
      // without a full stop; the note that follows stays a sentence of its own.
      std::string text = "Combined export: Error: " + *report.failure;
      // "Choose an export folder first" gets a full stop here; a text that already ends in one of
      // these marks stays as it is.
      if (!text.ends_with('.') && !text.ends_with('!') && !text.ends_with('?')) text += '.';
      state_.message = text + " Your output is retained; use Save again.";
    }
    runEnd(run);
  });
}

// The common ending of both kinds of run. run_ is cleared before done is called, so done may start
// another run. Callers must pass their own pointer and not run_ itself, because run is still read
// after the reset.
void WorkspaceSession::runEnd(const std::shared_ptr<ExportRun>& run) {
  if (run != run_) return;
  run_.reset();
  state_.saving = false;
  state_.exporting = false;
  changed();
  if (run->done) run->done();
}

}  // namespace corvelo
