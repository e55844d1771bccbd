// Generative edits: the availability check, the confirmation that comes
// before any upload, and the run that edits the confirmed images one at a
// time, pausing once per image when the service asks for fewer requests.
#include "engine/failure.hpp"
#include "workspace/composer/assistant_composer.hpp"
#include "workspace/derived_values.hpp"
#include "workspace/composer/image_edit_service.hpp"
#include "workspace/workspace_session.hpp"

namespace corvelo {
namespace {

constexpr const char* kCheckTimedOutText = "The editing server did not answer in time. Try again.";
constexpr const char* kEditTimedOutText = "The edit timed out. Check provider usage before submitting again.";

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

}  // namespace

// One confirmed batch, shared by the step, pause and finish code. `ids` and `names` run in
// parallel, so a name is still at hand for messages after its item has gone.
struct AssistantComposer::EditRun {
  std::vector<std::string> ids;
  std::vector<std::string> names;
  std::string prompt;
  std::string mode;
  bool batch = false;
  std::size_t index = 0;
  std::size_t ready = 0;
  // Counts images that were dealt with, whether edited, failed or missing, while `ready` counts
  // only those that gave a preview.
  std::size_t processed = 0;
  bool retried = false;  // the current image was paused once already
  CancelToken cancel;
};

// Makes an answer still on its way go unheeded: the callback in prepareEdit compares its own
// number with `checkSeq_`. A check started as 4 is ignored once this has moved the number to 5,
// even if the cancelled job still reports.
void AssistantComposer::cancelCheck() {
  ++checkSeq_;
  check_.cancel();
  checkTimer_.cancel();
}

// Opens the confirmation in its checking state, then fills in `mode` or `error` when the service
// answers. Ids and names are copied, since the item pointers may not last until the user confirms.
void AssistantComposer::prepareEdit(const std::vector<const SourceItem*>& sources, const std::string& prompt,
                                    const std::string& reason) {
  cancelCheck();
  EditConfirmation confirmation;
  for (const SourceItem* item : sources) {
    confirmation.sources.push_back(item->id);
    confirmation.names.push_back(item->name);
  }
  confirmation.prompt = prompt;
  confirmation.selectionKey = selectionKey(state());
  confirmation.reason = reason;
  confirmation.checking = true;
  panel().confirmation = std::move(confirmation);
  state().activity.log(kPlaceOnDevice,
                       "Checking generative edit access. Sent only a status request, without the prompt or media.");
  changed();

  // Needs a new token, as cancelCheck has just cancelled the old one. The number is read after
  // cancelCheck raised it, so it belongs to this check alone.
  check_ = CancelToken();
  const std::uint64_t seq = checkSeq_;
  // The time-out and cancelCheck both cancel the same token, so this flag is what tells a late
  // server from a dropped check.
  auto timedOut = std::make_shared<bool>(false);
  checkTimer_ = session_.core_.after(timings_.checkTimeout, [timedOut, token = check_] {
    *timedOut = true;
    token.cancel();
  });
  session_.core_.runJob([service = session_.options_.imageEdit, token = check_] { return service.checkAvailable(token); },
                        [this, seq, timedOut, alive = std::weak_ptr<bool>(session_.alive_)](JobOutcome<std::string> done) {
                          // The session test comes first because `checkSeq_` is read through
                          // `this`, which may be gone by now.
                          if (alive.expired() || seq != checkSeq_) return;
                          checkTimer_.cancel();
                          auto& confirmation = panel().confirmation;
                          if (!confirmation) return;
                          auto& log = state().activity;
                          try {
                            confirmation->mode = done.take();
                            log.log(kPlaceOnDevice,
                                    "Editing available (" + *confirmation->mode + "). Waiting for upload confirmation.");
                          } catch (const Cancelled&) {
                            if (!*timedOut) return;
                            confirmation->error = kCheckTimedOutText;
                            log.log(kPlaceOnDevice, kCheckTimedOutText);
                          } catch (const std::exception& failure) {
                            confirmation->error = failure.what();
                            log.log(kPlaceOnDevice, failure.what());
                          }
                          confirmation->checking = false;
                          changed();
                        });
}

void AssistantComposer::cancelConfirmation() {
  if (!panel().confirmation) return;
  cancelCheck();
  panel().confirmation.reset();
  changed();
}

void AssistantComposer::confirmEdit() {
  ComposerPanel& p = panel();
  // Uploads start only from a checked confirmation of the selection still shown.
  if (!p.confirmation || !p.confirmation->mode || p.busy || p.confirmation->selectionKey != selectionKey(state())) {
    return;
  }
  // The run takes its own copies before the confirmation is reset below, so later changes of
  // selection do not alter which images are sent or with what prompt.
  auto run = std::make_shared<EditRun>();
  run->ids = p.confirmation->sources;
  run->names = p.confirmation->names;
  run->prompt = p.confirmation->prompt;
  run->mode = *p.confirmation->mode;
  run->batch = batch();
  cancelCheck();
  p.confirmation.reset();
  state().message.clear();
  run->cancel = beginOperation("");
  p.editRun = true;
  p.stopRequested = false;
  editRun_ = run;
  editStep(run);
}

// Decides between stopping and going on before each image. A stop request is therefore noticed
// between images, while a cancelled run returns without a finishing message.
void AssistantComposer::editStep(const std::shared_ptr<EditRun>& run) {
  if (run->cancel.cancelled()) return;
  if (run->index >= run->ids.size() || panel().stopRequested) return editFinish(run);
  const std::size_t n = run->ids.size();
  panel().status = run->batch ? "Editing image " + std::to_string(run->index + 1) + " of " + std::to_string(n) + "…"
                              : "Editing image…";
  changed();
  submitEdit(run);
}

// Sends the image at `index`, both for a first try and after a pause, so the item is looked up
// afresh each time. A missing item becomes a problem and the run moves on.
void AssistantComposer::submitEdit(const std::shared_ptr<EditRun>& run) {
  const std::size_t i = run->index;
  const SourceItem* item = findItem(state(), run->ids[i]);
  if (!item) {
    panel().problems.push_back({run->names[i], "This image is no longer in the workspace."});
    ++run->index;
    ++run->processed;
    return editStep(run);
  }
  // The run's cancellation, or the edit's own time-out.
  CancelToken attempt;
  const int link = run->cancel.onCancel([attempt] { attempt.cancel(); });
  auto timedOut = std::make_shared<bool>(false);
  TimerHandle timer = session_.core_.after(timings_.editTimeout, [timedOut, attempt] {
    *timedOut = true;
    attempt.cancel();
  });
  Core& core = session_.core_;
  std::weak_ptr<bool> alive = session_.alive_;
  WorkspaceSession* session = &session_;
  // The service gets this for use within its job, so each line is posted to the core, and whether
  // the session still exists is tested when the posted function runs.
  ServiceLog log = [&core, alive, session](const std::string& place, const std::string& detail) {
    core.post([alive, session, place, detail] {
      if (!alive.expired()) session->log(place, detail);
    });
  };
  core.runJob(
      [service = session_.options_.imageEdit, image = EditSource{item->name, item->facts, item->file, item->previewFile},
       prompt = run->prompt, mode = run->mode, attempt,
       log] { return service.submit(image, prompt, mode, attempt, log); },
      [this, run, timer, timedOut, link, alive](JobOutcome<MediaFile> done) mutable {
        timer.cancel();
        // Unlinks this attempt from the run's token, so finished attempts do not pile up as
        // callbacks on it. Done before the early return, as neither the timer nor the link needs
        // the session.
        run->cancel.forget(link);
        if (alive.expired() || run->cancel.cancelled()) return;
        const std::size_t i = run->index;
        const std::string& name = run->names[i];
        auto problem = [&](const std::string& message) {
          state().activity.log(kPlaceOnDevice, name + ": " + message);
          panel().problems.push_back({name, message});
        };
        try {
          MediaFile edited = done.take();
          addPreview(run->ids[i], name, std::move(edited));
          ++run->ready;
        } catch (const EditRateLimitedError& failure) {
          // Only a batch waits, and once per image: a single image, or a second refusal of the
          // same one, falls through to a reported problem.
          if (run->batch && !run->retried) {
            run->retried = true;
            const std::string status = panel().status;
            panel().status = "Paused for the local server limit. Resuming in about a minute…";
            // `index` stays put, so the same image is sent again and the saved status, such as
            // "Editing image 2 of 3…", comes back. The handle is kept in `pause_` for stopEdits to
            // cancel.
            pause_ = session_.core_.after(timings_.rateLimitPause, [this, run, status] {
              if (run->cancel.cancelled() || panel().stopRequested) return;
              panel().status = status;
              changed();
              submitEdit(run);
            });
            return changed();
          }
          problem(failure.what());
        } catch (const EditTimedOutError&) {
          problem(kEditTimedOutText);
        } catch (const Cancelled&) {
          if (!*timedOut) return;
          problem(kEditTimedOutText);
        } catch (const std::exception& failure) {
          problem(failure.what());
        }
        ++run->index;
        ++run->processed;
        // Gives the next image its own single pause.
        run->retried = false;
        editStep(run);
      });
}

void AssistantComposer::stopEdits() {
  ComposerPanel& p = panel();
  if (!p.editRun || !editRun_) return;
  p.stopRequested = true;
  // A pause ends at once; an edit under way finishes first.
  if (pause_.pending()) {
    pause_.cancel();
    // A copy is needed: editFinish takes a reference and resets `editRun_` first, so passing the
    // member itself would leave it reading an empty pointer.
    const std::shared_ptr<EditRun> run = editRun_;
    return editFinish(run);
  }
  changed();
}

void AssistantComposer::editFinish(const std::shared_ptr<EditRun>& run) {
  ComposerPanel& p = panel();
  editRun_.reset();
  const std::size_t n = run->ids.size();
  p.message = "AI edit · " + std::to_string(run->ready) + " of " + std::to_string(n) + " ready";
  // With five images and a stop during the third, that edit still finishes, `processed` is 3 and
  // the message adds "2 stopped before submission".
  if (run->processed < n) p.message += " · " + std::to_string(n - run->processed) + " stopped before submission";
  if (run->ready == n && p.problems.empty()) {
    p.collapsed = true;
    p.summary = n == 1 ? "Edited preview ready to review" : std::to_string(run->ready) + " edited previews ready to review";
  }
  finishOperation();
}

// The prompt and selection of a confirmation are shown by the snapshot; this
// is the status line under them.
std::string confirmationStatus(const EditConfirmation& confirmation, const std::string& currentKey) {
  // Tested first, since a confirmation for another selection can no longer be confirmed, even when
  // its check succeeded.
  if (confirmation.selectionKey != currentKey) {
    return "Selection changed. Run the request again to review the current selection.";
  }
  if (confirmation.mode) {
    return confirmation.sources.size() == 1
               ? "OpenAI will receive a copy of this image (up to 1536 px per side) and your prompt."
               : "OpenAI will receive a copy of each listed image (up to 1536 px per side) and your prompt.";
  }
  if (confirmation.checking) return "Checking the editing server…";
  return confirmation.error.value_or("");
}

std::string confirmationNames(const EditConfirmation& confirmation) { return joined(confirmation.names); }

}  // namespace corvelo
