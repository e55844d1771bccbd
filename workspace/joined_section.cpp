// The joined preview: one second of the joined output around the joined
// cursor, encoded 350 ms after the last change of the configuration or the
// position. A newer request cancels the older one; late results are dropped.
#include <algorithm>
#include <cstdio>

#include "engine/failure.hpp"
#include "workspace/derived_values.hpp"
#include "workspace/joined_output.hpp"
#include "workspace/workspace_session.hpp"

namespace corvelo {
namespace {

constexpr std::chrono::milliseconds kSectionWait{350};
constexpr double kSectionSeconds = 1;

// The section at the cursor: one second, kept within the joined range.
JoinWindow sectionAt(const JoinedView& view, double cursor) {
  // The lower bound is applied last so that it wins in a short range. With 0.2 to 1.5 and the
  // cursor at 1.2 the section is 0.5 to 1.5; with 0.2 to 0.8 it is the whole range.
  const double start = std::max(view.rangeStart, std::min(cursor, view.rangeEnd - kSectionSeconds));
  return {start, std::min(view.rangeEnd, start + kSectionSeconds)};
}

}  // namespace

// Compares the wanted section with the one last asked for. Repeated calls with nothing changed
// return early and do not restart the wait.
void WorkspaceSession::refreshJoinedSection() {
  const JoinedView view = deriveJoined(state_);
  std::string key;
  if (view.active() && view.visual() && view.canvas && isBatchView(state_) && !isBusy(state_)) {
    const JoinWindow window = sectionAt(view, state_.joinedCursor);
    char at[32];
    // Three decimals make the position part of the key, so cursor moves that round to the same
    // millisecond, such as 0.5001 and 0.5004, ask for the same section.
    std::snprintf(at, sizeof at, "%.3f", window.start);
    key = joinedKey(state_, view) + "\n" + at;
  }
  if (key == sectionKey_) return;
  sectionKey_ = key;
  sectionTimer_.cancel();
  sectionCancel_.cancel();
  // A cancelled job returns without touching the preview, so its loading mark has to be cleared
  // here.
  state_.joinedSection.loading = false;
  state_.joinedSection.error.reset();
  if (key.empty()) return;
  // The clip on show already fits, for example after a move away and back before the newer one was
  // ready.
  if (state_.joinedSection.shown && state_.joinedSection.shown->key == key) return;
  CancelToken cancel;
  sectionCancel_ = cancel;
  state_.joinedSection.loading = true;
  sectionTimer_ = core_.after(kSectionWait, [this, key, cancel] { startJoinedSection(key, cancel); });
}

void WorkspaceSession::startJoinedSection(const std::string& key, const CancelToken& cancel) {
  // The wait may end after a newer request has taken over, so both the token and the key are
  // checked.
  if (cancel.cancelled() || sectionKey_ != key) return;
  const JoinedView view = deriveJoined(state_);
  const std::optional<SourceItem> record = joinedRecord(state_, view);
  if (!record || !view.canvas) return;
  const JoinWindow window = sectionAt(view, state_.joinedCursor);
  JoinOptions options = joinedOptions(state_, view, *record, window);
  std::weak_ptr<bool> alive = alive_;
  const std::uint64_t generation = generation_;
  core_.runJob(
      [items = joinItems(state_), format = view.outputFormat, seconds = state_.sequence.seconds, options, cancel] {
        return joinMedia(items, format, [](double) {}, cancel, kJoinByteBudget, kJoinLongestSide, seconds, options);
      },
      [this, alive, generation, key, cancel, window](JobOutcome<ConversionResult> outcome) {
        // `alive` is tested first because the other tests use members of a session that may be
        // gone.
        if (alive.expired() || stale(generation) || cancel.cancelled() || sectionKey_ != key) return;
        JoinedSectionPreview& preview = state_.joinedSection;
        preview.loading = false;
        try {
          // take() throws for a failed job before the old clip is released, so a failure leaves
          // the last good clip in place beside the error.
          ConversionResult clip = outcome.take();
          if (preview.shown) releaseBlob(preview.shown->clip);
          preview.shown = JoinedSection{key, holdBytes(clip.blob, clip.mimeType), window.start, window.end};
          preview.error.reset();
        } catch (const Cancelled&) {
          return;
        } catch (const std::exception& failure) {
          preview.error = std::string("Error: ") + failure.what();
        }
        changed();
      });
}

}  // namespace corvelo
