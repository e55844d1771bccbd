// The File Editor's tools: the tool tab, the save panel's dock, image
// durations and the trim editor's context strip.
#include <cmath>

#include "engine/failure.hpp"
#include "engine/trim/trim_context.hpp"
#include "workspace/derived_values.hpp"
#include "workspace/preview/editor_tabs.hpp"
#include "workspace/workspace_session.hpp"

namespace corvelo {
namespace {

// Both bounds are included: 0.1 and 10 pass, 0.09 and 10.01 do not, and neither do NaN and
// infinity.
bool validDuration(double seconds) { return std::isfinite(seconds) && seconds >= 0.1 && seconds <= 10; }

}  // namespace

void WorkspaceSession::setTab(const std::string& tab) {
  const SourceItem* current = currentItem(state_);
  if (!current) return;
  const auto tabs = editorTabs(*current);
  // A tab the current item does not offer is ignored without an error, and choosing the open tab
  // again reports no change.
  if (std::find(tabs.begin(), tabs.end(), tab) == tabs.end() || tab == state_.tab) return;
  state_.tab = tab;
  changed();
}

void WorkspaceSession::setSaveDocked(bool docked) {
  if (state_.saveDocked == docked) return;
  state_.saveDocked = docked;
  changed();
}

void WorkspaceSession::setImageDefaultDuration(double seconds) {
  if (!validDuration(seconds) || seconds == state_.sequence.seconds) return;
  state_.sequence.seconds = seconds;
  // Image clips that follow the default are now a different length.
  for (SourceItem& item : state_.items) {
    // An image with its own duration keeps its output, as do images exported as pictures, whose
    // result has no length.
    if (!item.facts.sequenceSeconds && isImageClip(item)) clearOutput(item);
  }
  changed();
}

// Stores a duration as the image's own only if it differs from the default. The value before the
// change is kept to decide at the end whether the finished output still fits.
void WorkspaceSession::setImageDuration(const std::string& id, double seconds, bool makeDefault) {
  if (isBusy(state_) || !validDuration(seconds)) return;
  SourceItem* item = findItem(state_, id);
  if (!item) return;
  const auto before = item->facts.sequenceSeconds;
  if (makeDefault) {
    // This runs while the image may still have its own value and then skips it when clearing
    // outputs. The comparison further down catches that: own 4 made the default goes from 4 to
    // none, so its output is cleared there.
    setImageDefaultDuration(seconds);
    item->facts.sequenceSeconds.reset();
  } else if (seconds == state_.sequence.seconds) {
    // Choosing the default value means following it, so a later change of the default reaches this
    // image too.
    item->facts.sequenceSeconds.reset();
  } else {
    item->facts.sequenceSeconds = seconds;
  }
  if (item->facts.sequenceSeconds != before && isImageClip(*item)) clearOutput(*item);
  changed();
}

void WorkspaceSession::useDefaultImageDuration(const std::string& id) {
  if (isBusy(state_)) return;
  SourceItem* item = findItem(state_, id);
  if (!item || !item->facts.sequenceSeconds) return;
  item->facts.sequenceSeconds.reset();
  if (isImageClip(*item)) clearOutput(*item);
  changed();
}

void WorkspaceSession::releaseTrimStrip() {
  releaseBlob(trimStrip_);
  // Reset after the release, so the member does not go on naming a strip that was given up.
  trimStrip_.reset();
}

// Replies through `done` on each path, at once for a refused request and after the job otherwise.
void WorkspaceSession::trimContext(const std::string& id, double from, double to,
                                   std::function<void(JobOutcome<nlohmann::json>)> done) {
  // Only the newest request of the page counts.
  trimRequest_.cancel();
  // A fresh token is needed because the old one stays cancelled. The job below keeps its own copy.
  trimRequest_ = CancelToken();
  const SourceItem* item = findItem(state_, id);
  if (!item) {
    JobOutcome<nlohmann::json> gone;
    gone.error = std::make_exception_ptr(Failure("This file is no longer in the workspace."));
    return done(std::move(gone));
  }
  // NaN has to be tested for by itself, since it makes both comparisons false. An empty part, such
  // as 2 to 2, is refused too.
  if (!std::isfinite(from) || !std::isfinite(to) || from < 0 || to <= from) {
    JobOutcome<nlohmann::json> refused;
    refused.error = std::make_exception_ptr(Failure("Choose a part of the clip to show."));
    return done(std::move(refused));
  }
  std::weak_ptr<bool> alive = alive_;
  const std::uint64_t generation = generation_;
  core_.runJob(
      [facts = item->facts, file = item->file, from, to, cancel = trimRequest_] {
        // The qualifier is needed: inside the class the plain name finds this member function and
        // not the free one.
        return corvelo::trimContext(facts, file, from, to, cancel);
      },
      [this, alive, generation, done = std::move(done)](JobOutcome<TrimContext> outcome) {
        JobOutcome<nlohmann::json> answer;
        // `alive` comes first because stale() needs a living session. The caller still gets an
        // answer, a cancellation, and is not left waiting.
        if (alive.expired() || stale(generation)) {
          answer.error = std::make_exception_ptr(Cancelled("Cancelled"));
          return done(std::move(answer));
        }
        try {
          TrimContext context = outcome.take();
          if (context.strip) {
            // The strip shown before is no longer needed once this one is.
            releaseTrimStrip();
            trimStrip_ = holdBytes(std::make_shared<const Bytes>(std::move(*context.strip)), "image/jpeg");
            answer.value = nlohmann::json{
                {"kind", "thumbnails"}, {"url", trimStrip_->url()}, {"from", context.from}, {"to", context.to}};
          } else {
            // A clip without a strip gets its waveform in the reply itself, and a strip held from
            // before stays.
            answer.value = nlohmann::json{{"kind", "waveform"},
                                          {"peaks", context.peaks},
                                          {"from", context.from},
                                          {"to", context.to},
                                          {"sampled", context.sampled}};
          }
        } catch (...) {
          // Failures thrown by take() or while the reply is built travel to the caller as the
          // outcome's error.
          answer.error = std::current_exception();
        }
        done(std::move(answer));
      });
}

}  // namespace corvelo
