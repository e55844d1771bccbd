// Revising or deleting a history entry: the settings of before that entry
// are restored, then the revised entry and every later one re-run in order
// on them. The workspace takes the result only when nothing changed meanwhile.
#include <map>

#include "assistant/gif_commands.hpp"
#include "assistant/interpret_request.hpp"
#include "assistant/meme_request.hpp"
#include "assistant/size_limit.hpp"
#include "engine/failure.hpp"
#include "engine/text/code_points.hpp"
#include "workspace/composer/assistant_composer.hpp"
#include "workspace/composer/composer_settings.hpp"
#include "workspace/composer/composer_texts.hpp"
#include "workspace/derived_values.hpp"
#include "workspace/workspace_session.hpp"

namespace corvelo {
namespace {

constexpr const char* kMissingFilesText = "Select the files used by the original requests to replay them.";
constexpr const char* kNeedsImageText = "These settings need an image.";
constexpr const char* kNeedsVideoText = "Open the original video or animated GIF to replay these edits.";
constexpr const char* kNeedsGifText = "A later request needs a GIF output from an earlier request.";
constexpr const char* kNotEditableText = "This revision needs an editable GIF or export setting.";
constexpr const char* kChangedText = "The files or settings changed while requests were being reapplied. Try again.";

// A failure that ends the replay with its sentence as it stands.
struct ReplayError {
  std::string message;
};

}  // namespace

// Replays work on the maps in here, not on the workspace, so a failure or cancellation part way
// leaves the workspace's settings as they were. `start` stays fixed for the final comparison and
// `restored` moves forward with each re-run request.
struct AssistantComposer::ReplayRun {
  std::size_t index = 0;     // the entry revised or deleted
  bool revising = false;
  std::string key;
  std::map<std::string, OutputSettings> start;     // every current item's settings when the replay began
  std::map<std::string, OutputSettings> restored;  // the settings being rebuilt, by item
  std::map<std::string, SourceFacts> facts;
  std::map<std::string, std::string> names;
  std::vector<RequestHistoryEntry> pending;  // entries still to re-run, in order
  std::size_t file = 0;                      // the next item of a settings entry
  std::vector<AppliedChange> applied;        // a settings entry's results so far
  std::vector<RequestHistoryEntry> rerun;
  std::size_t later = 0;
  CancelToken cancel;
  // Joins the facts noted at the start with the item's file from the workspace now, and fills in
  // the sequence length when the facts have none.
  ConversionSource sourceOf(const std::string& id, const Workspace& ws) const {
    ConversionSource source{facts.at(id), findItem(ws, id)->file, ws.layerFiles};
    if (!source.facts.sequenceSeconds) source.facts.sequenceSeconds = ws.sequence.seconds;
    return source;
  }
};

// No text means the entry at `index` is deleted; a text replaces its request. The settings are
// first wound back, then `pending` is filled with the entries for replayStep to run.
void AssistantComposer::replay(std::size_t index, const std::optional<std::string>& revisedText) {
  ComposerPanel& p = panel();
  auto run = std::make_shared<ReplayRun>();
  run->index = index;
  run->revising = revisedText.has_value();
  run->cancel = beginOperation("Reapplying requests…");
  run->key = selectionKey(state());
  for (const SourceItem* item : composerItems(state())) {
    run->start[item->id] = item->settings;
    run->restored[item->id] = item->settings;
    run->facts[item->id] = item->facts;
    run->names[item->id] = item->name;
  }
  changed();
  try {
    // Undo the entries from the last back to the one revised or deleted.
    for (std::size_t e = p.history.size(); e-- > index;) {
      for (const ReplayFile& file : p.history[e].files) {
        auto found = run->restored.find(file.id);
        if (found == run->restored.end()) throw ReplayError{kMissingFilesText};
        // Only the fields this entry changed go back, so a setting altered by hand in another
        // field survives the replay.
        found->second = restoredFields(found->second, file.before, file.fields);
      }
    }
    if (revisedText) {
      // The copy keeps the entry's files, so the revised text runs on the same items as the
      // original request.
      RequestHistoryEntry entry = p.history[index];
      entry.request = *revisedText;
      const auto& files = entry.files;
      bool gif = false;
      if (files.size() == 1) {
        const std::string& id = files.front().id;
        const SourceFacts& facts = run->facts.at(id);
        // The text counts as a GIF command only for one video whose wound-back format is GIF;
        // otherwise it is read as an ordinary request.
        if (facts.kind == SourceKind::video && run->restored.at(id).format == OutputFormat::gif &&
            gifCommandPatch(*revisedText, facts, run->restored.at(id))) {
          // Stores the text instead of a patch, as replayStep works the patch out again from the
          // settings at that point.
          entry.edit = ReplayEdit{{}, *revisedText};
          gif = true;
        }
      }
      if (!gif) {
        const RequestPlan plan = interpretRequest(*revisedText);
        if (plan.kind != PlanKind::settings && plan.kind != PlanKind::meme) throw ReplayError{kNotEditableText};
        entry.edit = ReplayEdit{plan, std::nullopt};
      }
      run->pending.push_back(std::move(entry));
    }
    for (std::size_t e = index + 1; e < p.history.size(); ++e) run->pending.push_back(p.history[e]);
    // With five entries and `index` 1 this is 3, whether entry 1 is revised or deleted.
    run->later = p.history.size() - index - 1;
  } catch (const ReplayError& error) {
    return replayFail(run, error.message);
  } catch (const std::exception& error) {
    return replayFail(run, error.what());
  }
  replayStep(run);
}

// Takes the first pending entry. GIF commands and captions are worked out at once, while a
// settings entry starts one job and comes back here from its callback until its files are used up.
void AssistantComposer::replayStep(const std::shared_ptr<ReplayRun>& run) {
  if (run->cancel.cancelled()) return;
  if (run->pending.empty()) return replayFinish(run);
  RequestHistoryEntry& entry = run->pending.front();
  // True only for the first entry of a revision, where the message needs no hint of which request
  // failed.
  const bool revised = run->revising && run->rerun.empty();
  auto failed = [&](const std::string& message) {
    replayFail(run, revised ? message : "Couldn’t reapply “" + entry.request + "”. " + message);
  };
  // Every item the entry changed must still be here.
  for (const ReplayFile& file : entry.files) {
    if (!run->restored.contains(file.id)) return failed(kMissingFilesText);
  }

  if (entry.edit.gifCommand || entry.edit.plan.kind == PlanKind::meme) {
    if (entry.files.size() != 1 || run->facts.at(entry.files.front().id).kind != SourceKind::video) {
      return failed(kNeedsVideoText);
    }
    const std::string id = entry.files.front().id;
    const SourceFacts& facts = run->facts.at(id);
    OutputSettings& settings = run->restored.at(id);
    try {
      nlohmann::json patch;
      std::string summary;
      if (entry.edit.gifCommand) {
        // Can happen when the deleted request was the one that had turned the video into a GIF.
        if (settings.format != OutputFormat::gif) return failed(kNeedsGifText);
        const auto command = gifCommandPatch(*entry.edit.gifCommand, facts, settings);
        if (!command) return failed(kNotEditableText);
        patch = command->patch;
        summary = command->summary;
      } else {
        const MemeRequest meme = applyMemeRequest(facts, settings, entry.edit.plan.captions);
        patch = meme.patch;
        summary = meme.summary;
      }
      // `settings` refers into `restored`, so the old value must be copied before the next line
      // overwrites it for later entries.
      const OutputSettings before = settings;
      settings = withPatch(facts, settings, patch);
      run->rerun.push_back({summary, entry.request, entry.edit, {ReplayFile{id, before, changedFields(before, settings)}}});
    } catch (const std::exception& error) {
      return failed(error.what());
    }
    // Erased last, because `entry` and the `failed` lambda refer to this element.
    run->pending.erase(run->pending.begin());
    return replayStep(run);
  }

  // A settings entry: one size-limit test per item, one after another.
  if (run->file >= entry.files.size()) {
    std::vector<ReplayFile> files;
    for (const AppliedChange& change : run->applied) {
      files.push_back({change.id, change.before, changedFields(change.before, run->restored.at(change.id))});
    }
    run->rerun.push_back({run->applied.empty() ? entry.summary : settingsSummary(run->applied), entry.request,
                          entry.edit, std::move(files)});
    // Both are cleared for the next settings entry, which would otherwise skip files and inherit
    // these results.
    run->applied.clear();
    run->file = 0;
    run->pending.erase(run->pending.begin());
    return replayStep(run);
  }
  const std::string id = entry.files[run->file++].id;
  if (!isStillImage(run->facts.at(id))) return failed(kNeedsImageText);
  const OutputSettings settings = run->restored.at(id);
  session_.core_.runJob(
      [source = run->sourceOf(id, state()), settings, plan = entry.edit.plan, cancel = run->cancel] {
        return fitSizeLimit(source, settings, plan, cancel);
      },
      [this, run, id, settings, revised, request = entry.request,
       alive = std::weak_ptr<bool>(session_.alive_)](JobOutcome<SizeLimitTest> done) {
        if (alive.expired() || run->cancel.cancelled()) return;
        try {
          SizeLimitTest test = done.take();
          // Must come before the next line moves `test` away. The result goes to `restored`, where
          // the following entries start from it.
          run->restored.at(id) = withPatch(run->facts.at(id), settings, test.patch);
          run->applied.push_back({id, run->names.at(id), settings, std::move(test), run->facts.at(id).inputFormat});
        } catch (const std::exception& error) {
          return replayFail(run, revised ? std::string(error.what())
                                         : "Couldn’t reapply “" + request + "”. " + error.what());
        }
        replayStep(run);
      });
}

void AssistantComposer::replayFinish(const std::shared_ptr<ReplayRun>& run) {
  ComposerPanel& p = panel();
  if (selectionKey(state()) != run->key) return replayFail(run, kChangedText);
  // All items are compared before the first one is written, including those no request touched, so
  // a mismatch means nothing is applied.
  for (const auto& [id, settings] : run->start) {
    const SourceItem* item = findItem(state(), id);
    if (!item || item->settings != settings) return replayFail(run, kChangedText);
  }
  for (const auto& [id, settings] : run->restored) {
    if (settings != run->start.at(id)) {
      session_.changeItemSettings(SettingsChange{}, std::vector<std::string>{id}, settings);
    }
  }
  // Entries before `index` stay as they were, and the re-run ones follow with their new summaries
  // and `before` settings.
  std::vector<RequestHistoryEntry> history(p.history.begin(), p.history.begin() + static_cast<long>(run->index));
  for (RequestHistoryEntry& entry : run->rerun) history.push_back(std::move(entry));
  p.history = std::move(history);
  p.editingIndex.reset();
  p.editingText.clear();
  std::string message = run->revising ? "Request updated." : "Request deleted.";
  if (run->later > 0) {
    message += " Reapplied " + std::to_string(run->later) + (run->later == 1 ? " later request" : " later requests") +
               " in order.";
  }
  say(message);
  ++p.focus.seq;
  if (p.history.empty()) {
    p.focus.entry.reset();
  } else {
    // Deleting the last of three entries has `index` 2 and leaves two, so the focus goes to 1.
    p.focus.entry = std::min(run->index, p.history.size() - 1);
  }
  finishOperation();
}

void AssistantComposer::replayFail(const std::shared_ptr<ReplayRun>& run, const std::string& message) {
  // After a cancellation neither the message nor the end of the operation comes from this run.
  if (run->cancel.cancelled()) return;
  fail(message);
  finishOperation();
}

}  // namespace corvelo
