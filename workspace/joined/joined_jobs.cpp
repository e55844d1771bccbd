// The joined output's background work: the audio comparison the user asks
// for, and the combined file encoded ahead of its export. Each runs as one
// job with its own cancellation; a change of the joined configuration
// cancels it, and a result for an older configuration is dropped.
#include <algorithm>
#include <atomic>

#include "engine/failure.hpp"
#include "workspace/derived_values.hpp"
#include "workspace/joined/joined_output.hpp"
#include "workspace/workspace_session.hpp"

namespace corvelo {
namespace {

// The wait starts again whenever the wanted key changes, so a quick series of edits leads to one
// encode after the last of them.
constexpr std::chrono::milliseconds kCombinedWait{600};
constexpr const char* kComparisonLimitText =
    "The full audio comparison exceeds the 150 MB memory limit. Shorten the sequence.";

struct ComparisonOutputs {
  ConversionResult output;
  ConversionResult reference;
};

}  // namespace

// Works on its own copy of the items. Trims stay, so the reference covers the same stretch of each
// clip, while layers, colour edits and backgrounds go and muted clips are heard again.
std::vector<JoinItem> plainCopies(std::vector<JoinItem> items) {
  for (JoinItem& item : items) {
    item.settings.layers.reset();
    item.settings.colorEdit.reset();
    item.settings.outputBackground.reset();
    item.settings.mute = false;
  }
  return items;
}

// A result counts only under the exact key it was made for, so a file from older settings is never
// returned.
std::optional<ConversionResult> WorkspaceSession::readyCombined(const std::string& key) const {
  const auto& ready = state_.readyCombined;
  if (ready && ready->key == key) return ready->output;
  return std::nullopt;
}

std::optional<ConversionResult> WorkspaceSession::readyJoinedAudio(const std::string& key) const {
  const auto& comparison = state_.joinedComparison;
  if (comparison && comparison->key == key) return comparison->output.output;
  return std::nullopt;
}

// The blobs are released before the reset, because their addresses are lost with the comparison.
void WorkspaceSession::dropJoinedComparison() {
  if (auto& comparison = state_.joinedComparison) {
    releaseBlob(comparison->output.address);
    releaseBlob(comparison->reference.address);
    comparison.reset();
  }
}

// Clearing the key makes late progress and a late result fail their checks. The run is reset
// without an error, as cancelling is not a failure.
void WorkspaceSession::cancelJoinedAudioComparison() {
  if (!state_.joinedComparisonRun.running) return;
  comparisonCancel_.cancel();
  comparisonKey_.clear();
  state_.joinedComparisonRun = {};
  changed();
}

// Makes the joined audio and an unedited WAV reference in one job. It starts only for a joined
// view that is audio and within its length limit, and only when nothing else is running.
void WorkspaceSession::buildJoinedAudioComparison() {
  if (isBusy(state_) || state_.joinedComparisonRun.running) return;
  const JoinedView view = deriveJoined(state_);
  const std::optional<SourceItem> record = joinedRecord(state_, view);
  if (!record || !view.joinedMode || view.visual() || view.overLimit) return;
  dropJoinedComparison();
  comparisonCancel_.cancel();
  CancelToken cancel;
  // The member and the job hold the same token, so cancelling through the member reaches the
  // running encode.
  comparisonCancel_ = cancel;
  comparisonKey_ = joinedKey(state_, view);
  state_.joinedComparisonRun = {true, 0, std::nullopt};

  const JoinWindow window{view.rangeStart, view.rangeEnd};
  JoinOptions outputOptions = joinedOptions(state_, view, *record, window);
  // The reference gets the same window but no shared layers, so both files cover the same time.
  JoinOptions referenceOptions;
  referenceOptions.window = window;
  referenceOptions.reference = true;
  std::vector<JoinItem> items = joinItems(state_);
  const std::int64_t held = heldOutputBytes();

  // The worker may report far more often than the session needs to redraw. The newest value is
  // kept in latest, and waiting allows one posted update at a time.
  auto latest = std::make_shared<std::atomic<double>>(0);
  auto waiting = std::make_shared<std::atomic<bool>>(false);
  std::weak_ptr<bool> alive = alive_;
  const std::uint64_t generation = generation_;
  const std::string key = comparisonKey_;
  Core& core = core_;
  auto report = [this, &core, latest, waiting, alive, generation, key](double progress) {
    latest->store(progress);
    if (waiting->exchange(true)) return;
    core.post([this, latest, waiting, alive, generation, key] {
      // Cleared before latest is read. A report that comes after this posts again, so the newest
      // progress is not lost.
      waiting->store(false);
      // The alive check must come first, since the other checks read members of a session that may
      // be gone.
      if (alive.expired() || stale(generation) || comparisonKey_ != key || !state_.joinedComparisonRun.running) return;
      state_.joinedComparisonRun.progress = std::clamp(latest->load(), 0.0, 1.0);
      changed();
    });
  };
  core_.runJob(
      [items = std::move(items), format = view.format, seconds = state_.sequence.seconds, outputOptions,
       referenceOptions, held, report, cancel] {
        ComparisonOutputs made;
        // The output fills the first half of the progress and the reference the second, so a
        // reference half done shows 0.75.
        made.output = joinMedia(items, format, [&](double p) { report(p * 0.5); }, cancel, kJoinByteBudget,
                                kJoinLongestSide, seconds, outputOptions);
        made.reference = joinMedia(plainCopies(items), "wav", [&](double p) { report(0.5 + p * 0.5); }, cancel,
                                   kJoinByteBudget, kJoinLongestSide, seconds, referenceOptions);
        // Checked when both sizes are known. The failure travels through the outcome and becomes
        // the error shown.
        if (held + made.output.bytes + made.reference.bytes > kHeldOutputLimit) throw Failure(kComparisonLimitText);
        return made;
      },
      [this, alive, generation, key, cancel](JobOutcome<ComparisonOutputs> outcome) {
        // Whoever cancelled or replaced this run has already reset its state, so a late result
        // must not touch it.
        if (alive.expired() || stale(generation) || cancel.cancelled() || comparisonKey_ != key) return;
        state_.joinedComparisonRun.running = false;
        try {
          ComparisonOutputs made = outcome.take();
          // Both blobs are taken from the results before those are moved into the comparison.
          BlobRef output = holdBytes(made.output.blob, made.output.mimeType);
          BlobRef reference = holdBytes(made.reference.blob, made.reference.mimeType);
          state_.joinedComparison =
              JoinedComparison{key, HeldOutput{std::move(made.output), std::move(output)},
                               HeldOutput{std::move(made.reference), std::move(reference)}};
        } catch (const Cancelled&) {
          state_.joinedComparisonRun = {};
        } catch (const std::exception& failure) {
          state_.joinedComparisonRun.error = std::string("Error: ") + failure.what();
        }
        changed();
      });
  changed();
}

// Brings background work in line with the present configuration: work under another key is
// cancelled or dropped, then the combined file is scheduled if it is wanted and not yet there.
void WorkspaceSession::refreshJoinedJobs() {
  refreshJoinedSection();
  const JoinedView view = deriveJoined(state_);
  // An inactive view gets an empty key, which matches no stored result.
  const std::string key = view.active() ? joinedKey(state_, view) : std::string();

  // A comparison or its run belongs to one configuration.
  if (!comparisonKey_.empty() && comparisonKey_ != key) {
    comparisonCancel_.cancel();
    comparisonKey_.clear();
    dropJoinedComparison();
    state_.joinedComparisonRun = {};
  }

  if (state_.readyCombined && state_.readyCombined->key != key) state_.readyCombined.reset();
  const bool wanted = combinedEncodedAhead(state_, view) && !joinedRefusal(state_, view) && !isBusy(state_);
  const std::string aheadKey = wanted ? key : std::string();
  // With the same key, a waiting timer or a running encode is left alone. Without this return,
  // each refresh would start the wait again.
  if (aheadKey == combinedKey_) return;
  combinedKey_ = aheadKey;
  combinedTimer_.cancel();
  combinedCancel_.cancel();
  if (!wanted || readyCombined(key)) return;
  CancelToken cancel;
  combinedCancel_ = cancel;
  combinedTimer_ = core_.after(kCombinedWait, [this, key, cancel] { startCombined(key, cancel); });
}

// Runs after the wait, so the token and key are checked again before the view is derived afresh.
// The encode closure owns its inputs and reads no session state from the worker.
void WorkspaceSession::startCombined(const std::string& key, const CancelToken& cancel) {
  if (cancel.cancelled() || combinedKey_ != key) return;
  const JoinedView view = deriveJoined(state_);
  const std::optional<SourceItem> record = joinedRecord(state_, view);
  if (!record) return;
  std::function<ConversionResult()> encode;
  if (combinedGifBySlides(state_, view)) {
    const auto options = slideshowOptions(state_, view);
    if (!options) return;
    encode = [items = joinItems(state_), options = *options, cancel] {
      return combineImages(items, options, [](double) {}, cancel).output;
    };
  } else {
    encode = [items = joinItems(state_), format = view.outputFormat, seconds = state_.sequence.seconds,
              options = joinedOptions(state_, view, *record, JoinWindow{view.rangeStart, view.rangeEnd}), cancel] {
      return joinMedia(items, format, [](double) {}, cancel, kJoinByteBudget, kJoinLongestSide, seconds, options);
    };
  }
  std::weak_ptr<bool> alive = alive_;
  const std::uint64_t generation = generation_;
  core_.runJob(
      std::move(encode),
      [this, alive, generation, key, cancel](JobOutcome<ConversionResult> outcome) {
        if (alive.expired() || stale(generation) || cancel.cancelled() || combinedKey_ != key) return;
        try {
          ConversionResult output = outcome.take();
          // A file that would pass the memory limit is dropped without a message, and the export
          // then encodes it itself.
          if (heldOutputBytes() + output.bytes > kHeldOutputLimit) return;
          state_.readyCombined = ReadyCombined{key, std::move(output)};
          changed();
        } catch (const std::exception&) {
          // Encoding ahead is only a shortcut: the export makes the file itself.
        }
      });
}

}  // namespace corvelo
