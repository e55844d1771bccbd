#pragma once
// The assistant composer ("Ask Corvelo AI") of one workspace: runs typed
// requests through the request rules and then, by their kind, tests export
// settings against a size limit, makes a GIF meme or reframes a GIF, makes
// local pixel edits shown as previews, or prepares a generative edit that
// uploads nothing until the user confirms it. Requests that changed
// settings are kept in a history that can be revised or deleted; the later
// requests are then re-run in order.
//
// Everything here runs on the core thread. One operation runs at a time,
// each with its own cancellation that a newer operation, typing, "Cancel"
// or a change of context raises; results that come back after it are dropped.
// The panel's state is `Workspace::composer`; this class holds the tokens,
// timers and runs that do not belong in the snapshot.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/transcode/cancel_token.hpp"
#include "workspace/composer/composer_state.hpp"
#include "workspace/core.hpp"

namespace corvelo {

class WorkspaceSession;
struct Workspace;
struct SourceItem;

struct ComposerTimings {
  std::chrono::milliseconds checkTimeout{5'000};
  std::chrono::milliseconds editTimeout{175'000};
  std::chrono::milliseconds rateLimitPause{60'000};
};

// The items a request works on: the opened still image or video, or in the
// batch view the selected still images; never audio, never items without bytes.
std::vector<const SourceItem*> composerItems(const Workspace& workspace);
// The ids of those items, sorted and joined with commas.
std::string selectionKey(const Workspace& workspace);
// "batch", the opened item's id, or empty.
std::string composerContext(const Workspace& workspace);

// The status line of a pending confirmation, and its sources' names joined by ", ".
std::string confirmationStatus(const EditConfirmation& confirmation, const std::string& currentKey);
std::string confirmationNames(const EditConfirmation& confirmation);

class AssistantComposer {
 public:
  AssistantComposer(WorkspaceSession& session, ComposerTimings timings);

  // After every change of the workspace: a new context ends this panel and
  // starts an empty one. Changes state without publishing it.
  void followContext();
  // Ends whatever runs; the session is going away or being reset.
  void end();

  // The field's text changed (the request, or the revised text while revising).
  void type(const std::string& text);
  // Runs the field's text; with `text`, first puts it in the field.
  void run(const std::optional<std::string>& text = std::nullopt);
  void editEntry(std::size_t index);
  void cancelEdit();
  void deleteEntry();
  void setCollapsed(bool collapsed);
  void confirmEdit();
  void cancelConfirmation();
  void stopEdits();
  void showPreview(std::size_t index);
  void keepPreviews();
  void discardPreviews();

 private:
  struct ImageRun;
  struct EditRun;
  struct ReplayRun;

  ComposerPanel& panel();
  Workspace& state();
  void changed();
  bool batch();
  std::string draft();
  void setDraft(const std::string& text);

  // Clears the outcome of the last operation and raises its cancellation.
  void clearOutcome();
  void cancelOperation();
  CancelToken beginOperation(const std::string& status);
  void finishOperation();
  // Busy off, status cleared, the log's place back to "On device".
  void idle();
  void fail(const std::string& message);
  void say(const std::string& message);
  void appendHistory(RequestHistoryEntry entry);
  void releasePreviews();
  void addPreview(const std::string& sourceId, const std::string& sourceName, MediaFile file);

  // The flows of one request.
  bool runGifCommand(const std::string& text, const SourceItem& item);
  void runMeme(const std::string& text, const RequestPlan& plan, const std::vector<const SourceItem*>& items);
  void startImageRun(const std::string& text, const RequestPlan& plan, const std::vector<const SourceItem*>& stills);
  void imageStep(const std::shared_ptr<ImageRun>& run);
  void imageFinish(const std::shared_ptr<ImageRun>& run);
  // Sets the patch on one item; a new meme also moves the preview position
  // to its start and opens the "Trim" tab.
  void updateGif(const std::string& id, const nlohmann::json& patch, bool newMeme);

  // Generative edits.
  void prepareEdit(const std::vector<const SourceItem*>& sources, const std::string& prompt,
                   const std::string& reason);
  void cancelCheck();
  void editStep(const std::shared_ptr<EditRun>& run);
  void submitEdit(const std::shared_ptr<EditRun>& run);
  void editFinish(const std::shared_ptr<EditRun>& run);

  // Revising and deleting history entries.
  void replay(std::size_t index, const std::optional<std::string>& revisedText);
  void replayStep(const std::shared_ptr<ReplayRun>& run);
  void replayFinish(const std::shared_ptr<ReplayRun>& run);
  void replayFail(const std::shared_ptr<ReplayRun>& run, const std::string& message);

  WorkspaceSession& session_;
  ComposerTimings timings_;
  CancelToken operation_;
  CancelToken check_;
  std::uint64_t checkSeq_ = 0;
  TimerHandle checkTimer_;
  TimerHandle pause_;
  std::shared_ptr<EditRun> editRun_;
};

}  // namespace corvelo
