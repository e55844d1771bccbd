// When previews and estimates are made: the edited item's preview after
// every change of the item, its settings or its position (350 ms later, or
// 450 ms for the sound of an audio file), and the batch's estimates in the
// background (700 ms after a change of the list or of any settings).
#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/estimate/build_preview.hpp"
#include "engine/estimate/calculated_estimate.hpp"
#include "engine/estimate/measured_estimate.hpp"
#include "engine/estimate/preview_sections.hpp"
#include "engine/estimate/section_encode.hpp"
#include "engine/failure.hpp"
#include "engine/frames/image_sequence_plan.hpp"
#include "engine/settings/settings_json.hpp"
#include "workspace/derived_values.hpp"
#include "workspace/preview/editor_tabs.hpp"
#include "workspace/workspace_session.hpp"

namespace corvelo {
namespace {

constexpr std::chrono::milliseconds kPreviewWait{350};
constexpr std::chrono::milliseconds kAudioPreviewWait{450};
constexpr std::chrono::milliseconds kBackgroundWait{700};
constexpr std::chrono::milliseconds kReplacedPreviewHold{5000};

bool hasPicture(const SourceItem& item) { return item.facts.width > 0 && item.facts.height > 0; }

// The item as its preview draws it: a still image lasts its own duration,
// else the workspace's default.
ConversionSource previewSource(const SourceItem& item, double defaultSeconds,
                               std::shared_ptr<const LayerFiles> layerFiles) {
  ConversionSource source{item.facts, item.file, std::move(layerFiles)};
  if (isStillImage(source.facts) && !source.facts.sequenceSeconds) source.facts.sequenceSeconds = defaultSeconds;
  return source;
}

constexpr std::size_t kKnownSectionsKept = 12;

// The settings a measured section was encoded with, apart from the trim
// that it replaces; empty when a section depends on the trim as well: a
// layer's times follow the trim start.
std::string sectionSettingsKey(const OutputSettings& settings) {
  if (settings.layers && !settings.layers->empty()) return {};
  nlohmann::json key = toJson(settings);
  key.erase("start");
  key.erase("end");
  return key.dump();
}

// What an estimate is made for: the item, its settings whole and its image duration.
std::string settingsKeyOf(const SourceItem& item, double defaultSeconds) {
  return item.id + '\n' + toJson(item.settings).dump() + '\n' +
         std::to_string(item.facts.sequenceSeconds.value_or(defaultSeconds));
}

// What a preview is made for: that and the position.
std::string keyOf(const SourceItem& item, double defaultSeconds) {
  return settingsKeyOf(item, defaultSeconds) + '\n' + std::to_string(item.cursor());
}

std::optional<nlohmann::json> estimateJson(const std::optional<SizeEstimate>& estimate) {
  if (!estimate) return std::nullopt;
  return nlohmann::json(*estimate);
}

// What the preview job hands back to the core thread.
struct PreviewOutcome {
  PreviewResult result;
};

}  // namespace

void WorkspaceSession::setPreviewPosition(const std::string& id, double seconds) {
  SourceItem* item = findItem(state_, id);
  if (!item || !std::isfinite(seconds)) return;
  const double start = item->settings.start;
  const double end = item->settings.end;
  item->facts.cursor = std::max(start, std::min(seconds, std::max(start, end - 0.02)));
  // A clip exported as one picture takes its frame from the preview position.
  if (!isStillImage(item->facts) && isImageFormat(item->settings.format) &&
      !isImageSequence(item->facts, item->settings)) {
    item->settings.framePosition = "preview";
    clearOutput(*item);
  }
  changed();
}

void WorkspaceSession::releaseShownPreview() {
  if (!state_.preview.shown) return;
  // The page may still be loading the replaced stills and clip: they stay
  // reachable a moment longer.
  std::vector<BlobRef> replaced;
  for (const auto& blob : {state_.preview.shown->original, state_.preview.shown->output, state_.preview.shown->clip}) {
    if (blob) replaced.push_back(*blob);
  }
  state_.preview.shown.reset();
  retiringPreviews_.insert(retiringPreviews_.end(), replaced.begin(), replaced.end());
  std::weak_ptr<bool> alive = alive_;
  core_.after(kReplacedPreviewHold, [this, alive, replaced] {
    if (alive.expired()) return;
    for (const BlobRef& blob : replaced) {
      std::erase_if(retiringPreviews_, [&](const BlobRef& held) { return held.id == blob.id; });
      releaseBlob(blob);
    }
  });
}

void WorkspaceSession::releaseRetiringPreviews() {
  for (const BlobRef& blob : retiringPreviews_) releaseBlob(blob);
  retiringPreviews_.clear();
}

void WorkspaceSession::refreshPreview() {
  const SourceItem* current = currentItem(state_);
  // The assistant's edited picture is shown in place of the encoded output:
  // nothing is encoded beside it, and its end asks again.
  const ComposerPanel& composer = state_.composer;
  const bool edited = current && composer.shownPreview < composer.previews.size() &&
                      composer.previews[composer.shownPreview].sourceId == current->id;
  // A run or an addition holds previews back; its end asks again.
  const std::string key = current ? keyOf(*current, state_.sequence.seconds) + (isBusy(state_) ? "\nbusy" : "") +
                                        (edited ? "\nedited" : "")
                                  : "";
  if (key == state_.preview.key) return;
  state_.preview.key = key;
  // A newer change cancels the waiting and the running preview.
  previewTimer_.cancel();
  previewCancel_.cancel();
  state_.preview.loading = false;
  state_.preview.error.reset();
  if (!current || (state_.preview.shown && state_.preview.shown->itemId != current->id)) releaseShownPreview();
  if (!current || (state_.preview.known && state_.preview.known->itemId != current->id)) state_.preview.known.reset();
  if (!current) return;

  SourceItem& item = *findItem(state_, current->id);
  item.estimate = estimateJson(calculatedEstimate(item.facts, item.settings));
  if (isBusy(state_) || edited) return;
  state_.preview.loading = true;
  previewTimer_ = core_.after(hasPicture(item) ? kPreviewWait : kAudioPreviewWait, [this, key] { startPreview(key); });
}

void WorkspaceSession::startPreview(const std::string& key) {
  const SourceItem* item = currentItem(state_);
  if (key != state_.preview.key || !item) return;
  previewCancel_ = CancelToken();
  const ConversionSource source = previewSource(*item, state_.sequence.seconds, state_.layerFiles);
  const OutputSettings settings = item->settings;
  const double cursor = item->cursor();
  const std::optional<MediaFile> still = item->previewFile;
  const bool picture = hasPicture(*item);
  std::optional<SourceStill> drawn;
  if (const auto& shown = state_.preview.shown; shown && shown->itemId == item->id) drawn = shown->drawnOriginal;
  std::weak_ptr<bool> alive = alive_;
  const std::uint64_t generation = generation_;
  core_.runJob(
      [source, settings, cursor, still, picture, drawn, cancel = previewCancel_] {
        PreviewOutcome outcome;
        if (picture) {
          // The preview shows as soon as its own section is encoded; the
          // other sections refine its estimate afterwards.
          outcome.result =
              buildPreview(source, settings, cursor, cancel, still ? &*still : nullptr, PreviewSections::first,
                           drawn ? &*drawn : nullptr);
          return outcome;
        }
        // The sound of an audio file: a section of up to five seconds
        // around the position, and the estimate it gives.
        const double end = settings.end;
        const TimeSpan section = audioPreviewSection(settings.start, end, cursor);
        try {
          ConversionResult encoded = encodeSection(source, settings, section.start, section.end, cancel);
          outcome.result.clip = MediaFile{"preview", encoded.mimeType, encoded.blob, 0};
          outcome.result.start = section.start;
          outcome.result.end = section.end;
          outcome.result.estimate =
              audioPreviewEstimate(settings.start, end, static_cast<double>(encoded.blob ? encoded.blob->size() : 0));
        } catch (const Cancelled&) {
          throw;
        } catch (const std::exception& failure) {
          outcome.result.error = failure.what();
        }
        return outcome;
      },
      [this, alive, generation, key, itemId = item->id, source, settings](JobOutcome<PreviewOutcome> done) {
        if (alive.expired() || stale(generation) || key != state_.preview.key) return;
        PreviewResult result;
        try {
          result = done.take().result;
        } catch (const Cancelled&) {
          return;
        } catch (const std::exception& failure) {
          result.error = failure.what();
        }
        state_.preview.loading = false;
        state_.preview.error = result.error;
        // A failed preview leaves an older one of the same item in view.
        const bool keepOlder = result.error && state_.preview.shown && state_.preview.shown->itemId == itemId;
        if (!keepOlder) {
          releaseShownPreview();
          ShownPreview shown;
          shown.itemId = itemId;
          shown.key = key;
          auto hold = [this](const std::optional<MediaFile>& file) -> std::optional<BlobRef> {
            if (!file || !file->bytes) return std::nullopt;
            return holdBytes(file->bytes, file->mimeType);
          };
          shown.original = hold(result.original);
          if (result.original && result.originalAt) shown.drawnOriginal = SourceStill{*result.originalAt, *result.original};
          shown.output = hold(result.output);
          shown.clip = hold(result.clip);
          shown.start = result.start;
          shown.end = result.end;
          shown.note = result.note;
          state_.preview.shown = std::move(shown);
        }
        if (SourceItem* item = findItem(state_, itemId); item && result.estimate) item->estimate = nlohmann::json(*result.estimate);
        changed();
        if (result.firstSection) refineEstimate(key, itemId, source, settings, *result.firstSection);
      });
}

void WorkspaceSession::refineEstimate(const std::string& key, const std::string& itemId, ConversionSource source,
                                      OutputSettings settings, MeasuredSection first) {
  std::weak_ptr<bool> alive = alive_;
  const std::uint64_t generation = generation_;
  const std::string settingsKey = sectionSettingsKey(settings);
  std::vector<MeasuredSection> known;
  if (const auto& held = state_.preview.known; held && held->itemId == itemId && held->settingsKey == settingsKey) {
    known = held->sections;
  }
  struct Refined {
    SizeEstimate estimate;
    std::vector<MeasuredSection> measured;
  };
  core_.runJob(
      [source = std::move(source), settings = std::move(settings), first = std::move(first), known = std::move(known),
       cancel = previewCancel_] {
        Refined refined;
        refined.estimate = measuredEstimate(source, settings, first, cancel, known, &refined.measured);
        return refined;
      },
      [this, alive, generation, key, itemId, settingsKey](JobOutcome<Refined> done) {
        if (alive.expired() || stale(generation) || key != state_.preview.key) return;
        try {
          Refined refined = done.take();
          if (SourceItem* item = findItem(state_, itemId)) item->estimate = nlohmann::json(refined.estimate);
          if (!settingsKey.empty()) rememberSections(itemId, settingsKey, std::move(refined.measured));
          changed();
        } catch (const std::exception&) {
          // The first section's estimate stays; the export will tell.
        }
      });
}

void WorkspaceSession::rememberSections(const std::string& itemId, const std::string& settingsKey,
                                        std::vector<MeasuredSection> sections) {
  auto& known = state_.preview.known;
  if (!known || known->itemId != itemId || known->settingsKey != settingsKey) known = KnownSections{itemId, settingsKey, {}};
  for (MeasuredSection& section : sections) {
    const bool held = std::any_of(known->sections.begin(), known->sections.end(),
                                  [&](const MeasuredSection& s) { return spanOf(s) == spanOf(section); });
    if (!held) known->sections.push_back(std::move(section));
  }
  // The latest stay: a trim being dragged leaves older sections behind.
  if (known->sections.size() > kKnownSectionsKept) {
    known->sections.erase(known->sections.begin(), known->sections.end() - kKnownSectionsKept);
  }
}

void WorkspaceSession::refreshBackgroundPass() {
  // The list, every item's settings, and whether a pass may run at all.
  std::string key = isBatchView(state_) && !state_.exporting && !state_.adding && !state_.joinSelected ? "pass\n" : "";
  for (const SourceItem& item : state_.items) key += settingsKeyOf(item, state_.sequence.seconds) + '\n';
  for (const std::string& id : state_.selected) key += id + ' ';
  if (key == passKey_) return;
  passKey_ = key;
  passTimer_.cancel();
  passCancel_.cancel();
  passCancel_ = CancelToken();
  if (enabledItems(state_).empty()) return;
  passTimer_ = core_.after(kBackgroundWait, [this, cancel = passCancel_] { backgroundStep(0, cancel); });
}

void WorkspaceSession::backgroundStep(std::size_t index, const CancelToken& cancel) {
  // Only the batch view, while nothing else runs and the batch is not one output.
  const auto batch = enabledItems(state_);
  if (cancel.cancelled() || !isBatchView(state_) || batch.size() < 2 || state_.exporting || state_.adding ||
      state_.joinSelected) {
    return;
  }
  for (; index < batch.size(); ++index) {
    SourceItem& item = *findItem(state_, batch[index]->id);
    if (!item.estimate) {
      item.estimate = estimateJson(calculatedEstimate(item.facts, item.settings));
      changed();
    }
    const bool bitrateGuess = item.estimate && item.estimate->value("method", "").starts_with("Target bitrate");
    if (hasPicture(item) && (!item.estimate || bitrateGuess)) break;
  }
  if (index >= batch.size()) return;

  const SourceItem& item = *batch[index];
  const std::string startedWith = settingsKeyOf(item, state_.sequence.seconds);
  const double position = item.facts.cursor.value_or(item.settings.start);
  std::weak_ptr<bool> alive = alive_;
  const std::uint64_t generation = generation_;
  core_.runJob(
      [source = previewSource(item, state_.sequence.seconds, state_.layerFiles), settings = item.settings, position,
       still = item.previewFile, cancel] {
        return buildPreview(source, settings, position, cancel, still ? &*still : nullptr).estimate;
      },
      [this, alive, generation, index, cancel, startedWith, id = item.id](JobOutcome<std::optional<SizeEstimate>> done) {
        if (alive.expired() || stale(generation) || cancel.cancelled()) return;
        try {
          const std::optional<SizeEstimate> estimate = done.take();
          // Stored only for the settings and image duration it was made with.
          SourceItem* item = findItem(state_, id);
          if (estimate && item && settingsKeyOf(*item, state_.sequence.seconds) == startedWith) {
            item->estimate = nlohmann::json(*estimate);
            changed();
          }
        } catch (const std::exception&) {
          // A failed estimate leaves the calculated one; the export will tell.
        }
        backgroundStep(index + 1, cancel);
      });
}

}  // namespace corvelo
