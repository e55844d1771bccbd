// Requests that work on the still images one after another: export settings
// tested against a size limit, and the local pixel edits (cutout, enhance).
#include <algorithm>

#include "assistant/size_limit.hpp"
#include "engine/color/local_image_edit.hpp"
#include "engine/failure.hpp"
#include "engine/settings/settings_json.hpp"
#include "engine/text/code_points.hpp"
#include "workspace/composer/assistant_composer.hpp"
#include "workspace/composer/composer_settings.hpp"
#include "workspace/composer/composer_texts.hpp"
#include "workspace/derived_values.hpp"
#include "workspace/workspace_session.hpp"

namespace corvelo {

// Progress of one request over a list of stills. Settings requests gather results in `tested` and
// change nothing until imageFinish; pixel edits add their previews as they go.
struct AssistantComposer::ImageRun {
  std::string request;  // as typed
  RequestPlan plan;
  bool batch = false;
  std::vector<std::string> ids;
  std::size_t index = 0;
  std::string key;  // the selection when the run started
  CancelToken cancel;
  std::vector<AppliedChange> tested;  // `before` is the settings the test ran on
  std::vector<std::string> cutoutFailed;
};

namespace {

// What one image's job hands back: a settings test or an edited picture.
struct ImageOutcome {
  std::optional<SizeLimitTest> test;
  std::optional<MediaFile> edited;
};

}  // namespace

void AssistantComposer::startImageRun(const std::string& text, const RequestPlan& plan,
                                      const std::vector<const SourceItem*>& stills) {
  auto run = std::make_shared<ImageRun>();
  run->request = text;
  run->plan = plan;
  run->batch = batch();
  for (const SourceItem* item : stills) run->ids.push_back(item->id);
  // Kept to compare at the end: measured settings are applied only if the selection is still the
  // same.
  run->key = selectionKey(state());
  run->cancel = beginOperation("Working…");
  state().activity.log(kPlaceOnDevice, plan.kind == PlanKind::settings
                                           ? "Encoding in the browser and measuring each result against the requested settings."
                                           : "Applying a local pixel edit. 0 API tokens.");
  imageStep(run);
}

// Starts the job for one image, and its callback calls back here for the next, so images are
// worked on one at a time. An item that has gone is skipped without being listed as a problem.
void AssistantComposer::imageStep(const std::shared_ptr<ImageRun>& run) {
  if (run->cancel.cancelled()) return;
  if (run->index >= run->ids.size()) return imageFinish(run);
  const std::size_t i = run->index++;
  const SourceItem* item = findItem(state(), run->ids[i]);
  // An item deleted meanwhile changed the selection, which the end reports.
  if (!item) return imageStep(run);
  panel().status = run->batch ? "Checking image " + std::to_string(i + 1) + " of " + std::to_string(run->ids.size()) + "…"
                              : "Working…";
  changed();

  ConversionSource source{item->facts, item->file, state().layerFiles};
  if (!source.facts.sequenceSeconds) source.facts.sequenceSeconds = state().sequence.seconds;
  // The job outlives this call, so it gets copies rather than the item pointer; the same
  // `settings` copy later serves as the `before` of the test.
  const OutputSettings settings = item->settings;
  const std::optional<MediaFile> still = item->previewFile;
  const std::string id = item->id;
  const std::string name = item->name;
  const std::string sourceFormat = item->facts.inputFormat;
  const RequestPlan plan = run->plan;
  session_.core_.runJob(
      [source, settings, still, plan, cancel = run->cancel]() {
        ImageOutcome outcome;
        if (plan.kind == PlanKind::settings) {
          outcome.test = fitSizeLimit(source, settings, plan, cancel);
        } else {
          const LocalEditKind kind = plan.kind == PlanKind::cutout ? LocalEditKind::cutout : LocalEditKind::enhance;
          // `render` points into `still` and the layer files, which the lambda captured by value,
          // so both last through the edit.
          RenderItem render{source.facts, source.file, still ? &*still : nullptr, source.layerFiles.get()};
          outcome.edited = localImageEdit(render, kind);
        }
        return outcome;
      },
      [this, run, id, name, settings, sourceFormat,
       alive = std::weak_ptr<bool>(session_.alive_)](JobOutcome<ImageOutcome> done) {
        if (alive.expired() || run->cancel.cancelled()) return;
        auto& log = state().activity;
        try {
          ImageOutcome outcome = done.take();
          if (outcome.test) {
            const SizeLimitTest& test = *outcome.test;
            run->tested.push_back({id, name, settings, test, sourceFormat});
            log.log(kPlaceOnDevice, name + " → " + upperCasedKey(test.format) + ", " + std::to_string(test.width) +
                                        " × " + std::to_string(test.height) + ", " +
                                        groupedNumber(static_cast<std::int64_t>(test.bytes)) + " bytes.");
          } else {
            const std::int64_t bytes = static_cast<std::int64_t>(outcome.edited->bytes->size());
            log.log(kPlaceOnDevice, "Created " + outcome.edited->name + " (" + groupedNumber(bytes) + " bytes).");
            addPreview(id, name, std::move(*outcome.edited));
          }
        } catch (const CutoutUnsuitableError& failure) {
          log.log(log.active, name + ": " + failure.what());
          // Kept apart from `problems`, because imageFinish offers these images for a generative
          // edit instead.
          run->cutoutFailed.push_back(id);
        } catch (const std::exception& failure) {
          log.log(log.active, name + ": " + failure.what());
          panel().problems.push_back({name, failure.what()});
        }
        imageStep(run);
      });
}

void AssistantComposer::imageFinish(const std::shared_ptr<ImageRun>& run) {
  ComposerPanel& p = panel();
  if (run->plan.kind == PlanKind::settings) {
    if (selectionKey(state()) != run->key) {
      say("Selection changed. Run the request again to apply settings to the current selection.");
      return finishOperation();
    }
    std::vector<AppliedChange> kept;
    for (const AppliedChange& change : run->tested) {
      const SourceItem* item = findItem(state(), change.id);
      // An item whose settings were edited during the test is left out, since the measured size
      // belongs to the earlier settings. With three images tested and one edited meanwhile, the
      // other two are still applied.
      if (item && item->settings == change.before) {
        kept.push_back(change);
      } else {
        p.problems.push_back({change.name, "Settings changed during testing. Run the request again to test this image."});
      }
    }
    std::vector<ReplayFile> files;
    for (const AppliedChange& change : kept) {
      // Each item gets its own patch, as two images may need different settings to meet the same
      // limit.
      session_.changeItemSettings(settingsChangeFromJson(change.test.patch), std::vector<std::string>{change.id});
      // Read again after the change, so the history records the fields that really differ from
      // `before`, not merely those the patch named.
      const SourceItem* item = findItem(state(), change.id);
      files.push_back({change.id, change.before, changedFields(change.before, item->settings)});
    }
    p.applied = kept;
    // One problem keeps the whole request out of the history, though the kept changes stay
    // applied.
    if (!kept.empty() && p.problems.empty()) {
      appendHistory({settingsSummary(kept), run->request, ReplayEdit{run->plan, std::nullopt}, std::move(files)});
    }
    return finishOperation();
  }
  const std::size_t made = p.previews.size();
  if (made > 0) {
    p.message = run->batch ? std::to_string(made) + " local previews ready." : "Local edit ready.";
    // The panel collapses only when nothing is left to tell: a failed cutout or a problem keeps it
    // open, even with some previews made.
    if (run->cutoutFailed.empty() && p.problems.empty()) {
      p.collapsed = true;
      p.summary = run->batch ? std::to_string(made) + " edited previews ready to review" : "Edited preview ready to review";
    }
  }
  // The local operation ends before a confirmation opens, because confirmEdit refuses to start
  // while the panel is busy.
  finishOperation();
  if (!run->cutoutFailed.empty()) {
    std::vector<const SourceItem*> failed;
    for (const std::string& id : run->cutoutFailed) {
      // Failed images deleted since are passed over; with none left, no confirmation opens.
      if (const SourceItem* item = findItem(state(), id)) failed.push_back(item);
    }
    if (!failed.empty()) {
      prepareEdit(failed, trimmedText(run->request), "Local cutout could not isolate the subject in these images.");
    }
  }
}

}  // namespace corvelo
