// The composer's life, its field and the request flows that finish at once:
// GIF commands and GIF memes. Image runs, generative edits and the history's
// replay have files of their own.
#include "workspace/composer/assistant_composer.hpp"

#include <algorithm>

#include "assistant/gif_commands.hpp"
#include "assistant/interpret_request.hpp"
#include "assistant/meme_request.hpp"
#include "engine/failure.hpp"
#include "engine/settings/settings_json.hpp"
#include "engine/text/code_points.hpp"
#include "workspace/composer/composer_settings.hpp"
#include "workspace/derived_values.hpp"
#include "workspace/workspace_session.hpp"

namespace corvelo {
namespace {

constexpr std::size_t kPromptLimit = 1000;

bool hasBytes(const SourceItem& item) { return item.file.bytes && !item.file.bytes->empty(); }

std::string inQuotes(const std::string& text) { return "“" + text + "”"; }

// The first `limit` code points of `text`.
std::string clipped(const std::string& text) {
  // Counts code points by their first bytes: UTF-8 continuation bytes have the form 10xxxxxx and
  // are passed over. With 1000 points already counted, the next first byte ends the text just
  // before it, so a character is never split. An "é" takes two bytes but counts once.
  std::size_t points = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && points++ == kPromptLimit) return text.substr(0, i);
  }
  return text;
}

}  // namespace

// The items a request may act on, in scope order. Items whose bytes are absent or empty are left
// out, and a batch takes images only. The pointers lead into the workspace, so copy what you need
// before changing it.
std::vector<const SourceItem*> composerItems(const Workspace& workspace) {
  std::vector<const SourceItem*> items;
  const bool batch = isBatchView(workspace);
  for (const SourceItem* item : itemsInScope(workspace)) {
    if (!hasBytes(*item)) continue;
    const SourceKind kind = item->facts.kind;
    if (kind == SourceKind::image || (!batch && kind == SourceKind::video)) items.push_back(item);
  }
  return items;
}

// The ids are sorted, so the same selection made in another order gives the same key: "b" then "a"
// gives "a,b". No usable items give an empty key.
std::string selectionKey(const Workspace& workspace) {
  std::vector<std::string> ids;
  for (const SourceItem* item : composerItems(workspace)) ids.push_back(item->id);
  std::sort(ids.begin(), ids.end());
  std::string key;
  for (const std::string& id : ids) key += (key.empty() ? "" : ",") + id;
  return key;
}

// Names what the panel belongs to: the whole batch, one file by its id, or nothing (an empty
// string). followContext() compares it to notice a switch.
std::string composerContext(const Workspace& workspace) {
  if (isBatchView(workspace)) return "batch";
  const SourceItem* current = currentItem(workspace);
  return current ? current->id : "";
}

AssistantComposer::AssistantComposer(WorkspaceSession& session, ComposerTimings timings)
    : session_(session), timings_(timings) {}

// Refers to the panel inside the session's state. followContext() assigns a fresh panel into that
// same place, so a reference taken from here still shows the current one.
ComposerPanel& AssistantComposer::panel() { return session_.state_.composer; }
Workspace& AssistantComposer::state() { return session_.state_; }
void AssistantComposer::changed() { session_.changed(); }
bool AssistantComposer::batch() { return isBatchView(state()); }

std::string AssistantComposer::draft() {
  Workspace& ws = state();
  if (batch()) return ws.batchAssistDraft.prompt;
  // Looked up by the panel's context, not by the current item, so followContext() has to run after
  // a switch before this gives the new file's draft.
  auto found = ws.fileAssistDrafts.find(panel().context);
  return found == ws.fileAssistDrafts.end() ? "" : found->second.value("prompt", "");
}

void AssistantComposer::setDraft(const std::string& text) {
  Workspace& ws = state();
  if (batch()) {
    ws.batchAssistDraft.prompt = text;
    // The ids are rebuilt on each change, so a batch draft records the items in scope when it was
    // last written.
    ws.batchAssistDraft.ids.clear();
    for (const SourceItem* item : composerItems(ws)) ws.batchAssistDraft.ids.push_back(item->id);
  } else if (!panel().context.empty()) {
    // An empty draft is erased, which draft() reads back as empty text. With no context there is
    // no file to keep a draft for, and the text is dropped.
    if (text.empty()) {
      ws.fileAssistDrafts.erase(panel().context);
    } else {
      ws.fileAssistDrafts[panel().context] = {{"prompt", text}};
    }
  }
}

// ---- life ------------------------------------------------------------------

void AssistantComposer::followContext() {
  const std::string context = composerContext(state());
  if (context == panel().context) return;
  // This must come before the panel is replaced: end() finds the preview addresses to release in
  // the old panel. The history goes with that panel, while drafts live in the workspace and are
  // still there on return.
  end();
  panel() = ComposerPanel{};
  panel().context = context;
}

// Stops whatever is under way and gives back the previews' addresses. The other panel fields are
// left alone; followContext() replaces them right after.
void AssistantComposer::end() {
  operation_.cancel();
  cancelCheck();
  pause_.cancel();
  editRun_.reset();
  releasePreviews();
  state().activity.active = kPlaceOnDevice;
}

// Each address from addPreview() is held by the session until it is released, so clearing the list
// without this loop would leave the image bytes held.
void AssistantComposer::releasePreviews() {
  for (const LocalPreview& preview : panel().previews) session_.releaseBlob(preview.address);
  panel().previews.clear();
  panel().shownPreview = 0;
}

void AssistantComposer::addPreview(const std::string& sourceId, const std::string& sourceName, MediaFile file) {
  // The address is taken first, because the next line moves the file away.
  const BlobRef address = session_.holdBytes(file.bytes, "image/png");
  panel().previews.push_back({sourceId, sourceName, std::move(file), address});
}

// Stops the work but keeps message, previews and history. It does not announce a change; the
// caller does that once its own edits are done.
void AssistantComposer::cancelOperation() {
  operation_.cancel();
  pause_.cancel();
  editRun_.reset();
  idle();
}

void AssistantComposer::idle() {
  ComposerPanel& p = panel();
  p.busy = false;
  p.editRun = false;
  p.stopRequested = false;
  p.status.clear();
  state().activity.active = kPlaceOnDevice;
}

// Starting an operation ends the one before it. The fresh token is needed because
// cancelOperation() has just cancelled the old one. Whoever finishes later checks the returned
// token before touching the panel, and every path must end in finishOperation() or a cancellation,
// or the panel stays busy.
CancelToken AssistantComposer::beginOperation(const std::string& status) {
  cancelOperation();
  operation_ = CancelToken();
  panel().busy = true;
  panel().status = status;
  return operation_;
}

void AssistantComposer::finishOperation() {
  idle();
  changed();
}

// Clears what the last request left behind, running work included. The history, the drafts and an
// entry being edited stay, so run() can still use editingIndex after calling this.
void AssistantComposer::clearOutcome() {
  ComposerPanel& p = panel();
  cancelOperation();
  cancelCheck();
  p.confirmation.reset();
  p.message.clear();
  p.summary.clear();
  p.problems.clear();
  p.applied.clear();
  releasePreviews();
}

void AssistantComposer::say(const std::string& message) {
  panel().message = message;
  state().activity.log(kPlaceOnDevice, message);
}

// Logs under the place that is active now, unlike say(), which always logs as on-device. Call it
// before finishOperation(), because idle() resets the active place.
void AssistantComposer::fail(const std::string& message) {
  panel().message = message;
  state().activity.log(state().activity.active, message);
}

void AssistantComposer::appendHistory(RequestHistoryEntry entry) {
  panel().history.push_back(std::move(entry));
  panel().collapsed = false;
  // The request is now in the history, so the field is emptied for the next one.
  setDraft("");
}

// ---- the field -------------------------------------------------------------

void AssistantComposer::type(const std::string& text) {
  ComposerPanel& p = panel();
  // The view disables the field while busy; typing that still arrives
  // cancels the operation like any newer one.
  clearOutcome();
  p.collapsed = false;
  // While a history entry is being edited, typing goes to a separate text, so the draft is
  // untouched and returns when the edit is cancelled.
  if (p.editingIndex) {
    p.editingText = clipped(text);
  } else {
    setDraft(clipped(text));
  }
  changed();
}

// With text given, it is stored as if typed and then run; without it, the field's present content
// runs. The order of checks matters: an edited entry goes to replay, a GIF command is tried next,
// and only then is the request interpreted as a plan.
void AssistantComposer::run(const std::optional<std::string>& text) {
  ComposerPanel& p = panel();
  const Workspace& ws = state();
  if (p.busy || ws.exporting || ws.adding) return;
  if (text) {
    if (p.editingIndex) {
      p.editingText = clipped(*text);
    } else {
      setDraft(clipped(*text));
    }
  }
  const std::string typed = p.editingIndex ? p.editingText : draft();
  const std::string request = trimmedText(typed);
  if (request.empty()) {
    // The text was already stored above, so the view must hear of it even though nothing runs.
    if (text) changed();
    return;
  }
  clearOutcome();
  // The request's outcome shows in the panel; an older report of the message
  // line (a refused file, a save) no longer speaks of what the user is doing.
  state().message.clear();
  state().activity.log(kPlaceOnDevice, "Request " + inQuotes(request) + ".");
  const std::vector<const SourceItem*> items = composerItems(ws);
  if (items.empty()) {
    say("Select an image or open a video to run this request.");
    return changed();
  }
  if (p.editingIndex) return replay(*p.editingIndex, request);

  const bool single = !batch() && items.size() == 1;
  // Commands apply to a single video whose output is a GIF. A text that is no such command gives
  // false and goes on to the general interpretation.
  if (single && items.front()->facts.kind == SourceKind::video && items.front()->settings.format == OutputFormat::gif &&
      runGifCommand(request, *items.front())) {
    return changed();
  }

  const RequestPlan plan = interpretRequest(request);
  state().activity.log(kPlaceOnDevice, ruleMatchNote(plan));
  // Videos can be among the items, but image runs and edits take still images only. Memes get the
  // unfiltered list, since they need a video.
  std::vector<const SourceItem*> stills;
  std::copy_if(items.begin(), items.end(), std::back_inserter(stills),
               [](const SourceItem* item) { return isStillImage(item->facts); });
  constexpr const char* kNeedsImage =
      "That request needs an image. For video, try making an animated GIF with caption text.";
  switch (plan.kind) {
    case PlanKind::unknown:
      say("Try “under 250 KB”, “enhance lighting”, or “replace the sky with a sunset”.");
      return changed();
    case PlanKind::premium:
      if (stills.empty()) {
        say(kNeedsImage);
        return changed();
      }
      return prepareEdit(stills, request, "This edit needs a cloud image model.");
    case PlanKind::meme:
      return runMeme(typed, plan, items);
    default:
      if (stills.empty()) {
        say(kNeedsImage);
        return changed();
      }
      return startImageRun(typed, plan, stills);
  }
}

// ---- GIF commands and memes --------------------------------------------------

void AssistantComposer::updateGif(const std::string& id, const nlohmann::json& patch, bool newMeme) {
  session_.changeItemSettings(settingsChangeFromJson(patch), std::vector<std::string>{id});
  if (!newMeme) return;
  // Looked up after the change, so the preview moves to the new start. Ordinary commands return
  // earlier and leave position and tab alone.
  if (const SourceItem* item = findItem(state(), id)) session_.setPreviewPosition(id, item->settings.start);
  session_.setTab("Trim");
}

// True means the request has been dealt with, including a command that was recognised but refused
// with a message. False leaves the request to the caller.
bool AssistantComposer::runGifCommand(const std::string& text, const SourceItem& item) {
  std::optional<GifCommand> command;
  try {
    command = gifCommandPatch(text, item.facts, item.settings);
  } catch (const std::exception& failure) {
    say(failure.what());
    return true;
  }
  if (!command) return false;
  // Id and settings are copied now because updateGif() changes the item that the reference leads
  // to; otherwise "before" would already hold the new values.
  const std::string id = item.id;
  const OutputSettings before = item.settings;
  updateGif(id, command->patch, false);
  const SourceItem* after = findItem(state(), id);
  if (command->patch.contains("outputBackground")) {
    panel().message = "GIF canvas background updated. It shows through transparent areas and padding.";
  } else if (command->patch.contains("colorEdit")) {
    panel().message = "GIF color replacement updated. It applies wherever the source color matches.";
  } else {
    panel().message = "GIF framing updated.";
  }
  state().activity.log(kPlaceOnDevice, command->summary);
  // The entry keeps the command's text, and for the file both the earlier settings and the fields
  // that changed, for a later replay. If the item is gone, before is compared with itself.
  appendHistory({command->summary, text, ReplayEdit{{}, text},
                 {ReplayFile{id, before, changedFields(before, after ? after->settings : before)}}});
  return true;
}

void AssistantComposer::runMeme(const std::string& typed, const RequestPlan& plan,
                                const std::vector<const SourceItem*>& items) {
  const CancelToken token = beginOperation("Working…");
  // A plan can be a meme for any selection, so the conditions are checked here. The message
  // outlives finishOperation(), which clears the status but not the message.
  if (batch() || items.size() != 1 || items.front()->facts.kind != SourceKind::video) {
    say("Open a video or animated GIF individually to make a GIF meme.");
    return finishOperation();
  }
  const std::string id = items.front()->id;
  const OutputSettings before = items.front()->settings;
  try {
    const MemeRequest meme = applyMemeRequest(items.front()->facts, before, plan.captions);
    updateGif(id, meme.patch, meme.newMeme);
    const SourceItem* after = findItem(state(), id);
    std::string message = "GIF meme ready to preview. You can change the captions in Layers.";
    if (meme.shortened) {
      message += " Used the first 6 seconds of your selection. Adjust Trim to choose up to 15 seconds.";
    }
    // Memes store the plan where GIF commands store their text. Since this comes after the
    // settings change, a request that throws earlier leaves no entry and keeps its draft.
    appendHistory({meme.summary, typed, ReplayEdit{plan, std::nullopt},
                   {ReplayFile{id, before, changedFields(before, after ? after->settings : before)}}});
    say(message);
  } catch (const std::exception& failure) {
    fail(failure.what());
  }
  finishOperation();
}

// ---- panel actions -------------------------------------------------------------

void AssistantComposer::editEntry(std::size_t index) {
  ComposerPanel& p = panel();
  // A stale index from the view is ignored, as is an edit started during an operation.
  if (p.busy || index >= p.history.size()) return;
  p.editingIndex = index;
  p.editingText = p.history[index].request;
  p.collapsed = false;
  changed();
}

void AssistantComposer::cancelEdit() {
  ComposerPanel& p = panel();
  if (p.busy || !p.editingIndex) return;
  p.editingIndex.reset();
  p.editingText.clear();
  changed();
}

void AssistantComposer::deleteEntry() {
  ComposerPanel& p = panel();
  if (p.busy || !p.editingIndex) return;
  clearOutcome();
  state().message.clear();
  // Passing no request tells the replay to drop the entry instead of rewording it.
  replay(*p.editingIndex, std::nullopt);
}

void AssistantComposer::setCollapsed(bool collapsed) {
  ComposerPanel& p = panel();
  // editEntry() opens the panel, and it stays open until the edit ends.
  if (p.editingIndex) return;
  p.collapsed = collapsed;
  changed();
}

void AssistantComposer::showPreview(std::size_t index) {
  if (index >= panel().previews.size()) return;
  panel().shownPreview = index;
  changed();
}

void AssistantComposer::discardPreviews() {
  ComposerPanel& p = panel();
  if (p.busy) return;
  releasePreviews();
  p.summary.clear();
  p.message.clear();
  p.collapsed = false;
  changed();
}

void AssistantComposer::keepPreviews() {
  ComposerPanel& p = panel();
  // Copies of the files are handed over, so the previews remain in the panel until the answer says
  // which ones were taken.
  if (p.busy || p.confirmation || p.previews.empty()) return;
  std::vector<MediaFile> files;
  for (const LocalPreview& preview : p.previews) files.push_back(preview.file);
  const bool inBatch = batch();
  const CancelToken token = beginOperation("Working…");
  changed();
  session_.keepEditedVersions(std::move(files), inBatch, [this, token, alive = std::weak_ptr<bool>(session_.alive_)](
                                                            AssistantAddition addition) {
    // The answer can arrive after the session has ended or a newer operation has begun. The weak
    // pointer is checked first, because panel() reaches into the session.
    if (alive.expired() || token.cancelled()) return;
    ComposerPanel& p = panel();
    if (addition.failure) {
      p.message = *addition.failure;
      return finishOperation();
    }
    // Matches the added files to previews by index. With three previews and files 0 and 2 added,
    // preview 1 remains and the message reads "2 versions kept. 1 could not be added to the
    // workspace."
    std::vector<bool> kept(p.previews.size(), false);
    for (const AddedFile& file : addition.added) {
      if (file.index < kept.size()) kept[file.index] = true;
    }
    std::vector<LocalPreview> remaining;
    for (std::size_t i = 0; i < p.previews.size(); ++i) {
      if (kept[i]) {
        // A kept version no longer needs its preview address. Those that remain keep theirs, so
        // they can still be shown, kept again or discarded.
        session_.releaseBlob(p.previews[i].address);
      } else {
        remaining.push_back(p.previews[i]);
      }
    }
    p.previews = std::move(remaining);
    // Removing entries shifts the positions, so the old index could point past the end.
    p.shownPreview = 0;
    const std::size_t k = addition.added.size();
    if (!p.previews.empty()) {
      p.message = std::to_string(k) + " versions kept. " + std::to_string(p.previews.size()) +
                  " could not be added to the workspace.";
    } else {
      p.message = k == 1 ? "Edited version kept." : std::to_string(k) + " edited versions selected for export.";
      p.collapsed = true;
      p.summary = k == 1 ? "Edited version kept" : std::to_string(k) + " edited versions kept";
    }
    finishOperation();
  });
}

}  // namespace corvelo
