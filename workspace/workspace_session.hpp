#pragma once
// The one owner of a workspace, living on the core thread: the operations
// the view's intents and the other parts call, the deletions with their undo
// timers, the additions, and the snapshots sent after every change.
//
// Every member function runs on the core thread. Asynchronous additions take
// a `done` that runs there too, once the addition ended.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/dispatch/conversion.hpp"
#include "engine/estimate/measured_section.hpp"
#include "engine/layers/layer.hpp"
#include "engine/settings/output_settings.hpp"
#include "engine/transcode/cancel_token.hpp"
#include "workspace/composer/assistant_composer.hpp"
#include "workspace/core.hpp"
#include "workspace/composer/image_edit_service.hpp"
#include "workspace/samples/samples.hpp"
#include "workspace/workspace_host.hpp"
#include "workspace/workspace_state.hpp"

namespace corvelo {

struct ResizeSpec;

struct WorkspaceOptions {
  std::chrono::milliseconds undoPeriod = kUndoPeriod;
  // Snapshots follow changes at most this often (about 30 a second).
  std::chrono::milliseconds snapshotInterval{33};
  // Fetches built-in samples; by default from the program's own files.
  SampleFetch sampleFetch;
  // Makes the generated test clip; by default the program's own generator.
  std::function<MediaFile()> generatedClip;
  // Converts one item in a run; by default the engine's `convertItem`.
  std::function<ConversionResult(const ConversionSource&, const OutputSettings&, const ProgressCallback&,
                                 const CancelToken&)>
      convert;
  // The generative editing service; by default one that says it is not set up.
  ImageEditService imageEdit;
  ComposerTimings composerTimings;
};

// A save fixed when it was prepared: the planned names (by item id, in
// order), the destination and the conflict policy.
struct PreparedSave {
  std::vector<std::pair<std::string, std::string>> plan;  // item id → file name
  SaveDestination destination;
  std::string conflict;
};

// The end of a save: the report, or the failure's text (its own sentence).
struct SaveReport {
  std::optional<std::string> report;
  std::optional<std::string> failure;
};

// Makes a joined or combined output on a job thread: reports progress from
// 0 to 1 and stops with Cancelled once the signal is raised. It works on its
// own copies of the items, never on the workspace.
using CombinedProducer = std::function<ConversionResult(const ProgressCallback&, const CancelToken&)>;

// For each file that became an item: its index in the given list and the item's id.
struct AddedFile {
  std::size_t index = 0;
  std::string id;
};
using AddedFiles = std::vector<AddedFile>;

// The end of an assistant addition: the failure sentence, or the files added.
struct AssistantAddition {
  std::optional<std::string> failure;
  AddedFiles added;
};

class WorkspaceSession {
 public:
  WorkspaceSession(Core& core, WorkspaceHost& host, WorkspaceOptions options = {});
  // Pending deletions become final and every held resource is released.
  // Destroy it on the core thread, or once the core loop has stopped.
  ~WorkspaceSession();
  WorkspaceSession(const WorkspaceSession&) = delete;
  WorkspaceSession& operator=(const WorkspaceSession&) = delete;

  const Workspace& state() const { return state_; }
  // Grows with every change; the snapshot carries it.
  std::uint64_t version() const { return version_; }
  nlohmann::json snapshot() const;

  // Tears the workspace down as if the window closed, and starts an empty one.
  void resetWorkspace();

  // --- the queue and the views ---------------------------------------------
  void editItem(const std::string& id);
  void backToBatch();
  void toggleItemEnabled(const std::string& id, bool stayInBatch);
  void moveItem(const std::string& draggedId, const std::string& targetId);
  void deleteItem(const std::string& id);
  void undoDeletion();
  void dismissDeletion();
  // `ids` absent: the items in scope. `full` replaces the settings whole.
  void changeItemSettings(const SettingsChange& change, const std::optional<std::vector<std::string>>& ids,
                          const std::optional<OutputSettings>& full = std::nullopt);
  // Lets go of what the item holds outside itself: its host token and addresses.
  void releaseItem(const SourceItem& item);
  void showMessage(const std::string& text, const std::string& prefix = "");
  void log(const std::string& place, const std::string& detail);
  void setLogOpen(bool open);
  void setQueueExpanded(bool expanded);
  void openAddPanel();
  void closeAddPanel();
  // The files dialog: opened (ignored while exporting or adding), closed
  // without changing the view, "Select all"/"Select none" (ignored while
  // exporting), and Done.
  void openFiles(bool managingBatch);
  void closeFiles();
  void enableAllFiles(bool enabled);
  void finishFiles();
  // The row menu's "Download original": the source file as a download under
  // the item's name, logged under "On device".
  void downloadOriginal(const std::string& id);
  // "Reveal original": shows the item's host file in the file manager; the
  // host's failure text becomes the message line.
  void revealOriginal(const std::string& id);
  // The busy flag of a conversion run (set by run control).
  void setExporting(bool exporting);

  // --- the File Editor's tools --------------------------------------------------
  // The tool tab; ignored unless the current item offers it.
  void setTab(const std::string& tab);
  void setSaveDocked(bool docked);
  // The image default duration; ignored when not within 0.1–10 s or unchanged.
  // Image clips that follow the default lose their output.
  void setImageDefaultDuration(double seconds);
  // The image duration dialog's Save, and its "Use default".
  void setImageDuration(const std::string& id, double seconds, bool makeDefault);
  void useDefaultImageDuration(const std::string& id);
  // The trim editor's context strip for [from, to] of an item: a newer
  // request cancels the older one, which gets Cancelled. `done` runs on the
  // core thread with the answer or the failure.
  void trimContext(const std::string& id, double from, double to,
                   std::function<void(JobOutcome<nlohmann::json>)> done);

  // --- previews and estimates -------------------------------------------------
  // The preview position of an item (the position slider, the end of
  // playback): kept within the trim; a clip exported as one picture then
  // takes its frame from here.
  void setPreviewPosition(const std::string& id, double seconds);

  // --- naming ----------------------------------------------------------------
  // The stored default pattern the page read (null: absent or unreadable).
  void setDefaultPattern(const std::optional<std::string>& stored);
  // The rename dialog's Save: "file" or "pattern" mode with the field's text.
  void renameOutput(const std::string& id, const std::string& mode, const std::string& text);
  // The rename dialog's live preview.
  std::optional<std::string> previewOutputName(const std::string& id, const std::string& mode,
                                               const std::string& text) const;

  // --- runs -------------------------------------------------------------------
  // The per-item run; `ids` absent: the items in scope.
  // `done` runs once the run ended (at once when the call is ignored).
  void exportItems(const std::optional<std::vector<std::string>>& ids, std::function<void()> done = {});
  // The joined or combined run: `output` is the record the output is named,
  // saved and kept as (`combined`); `configKey` the joined configuration it is
  // made for, whose exact size is then known. `done` as for `exportItems`.
  void exportCombinedOutput(SourceItem output, CombinedProducer produce, std::optional<std::string> configKey,
                            std::function<void()> done = {});
  // "Cancel export".
  void cancelExport();

  // --- joined outputs ---------------------------------------------------------
  // The "Batch export" choice: "Join into one file" (true) or "Individual files".
  void setBatchExport(bool join);
  // The joined output type; ignored unless it is one of the joined formats.
  void setJoinedFormat(const std::string& format);
  // The joined GIF settings: `gifFps`, `gifColors`, `gifLoop`, `gifRepeat`,
  // each checked; a value out of range changes nothing.
  void setJoinedGif(const nlohmann::json& change);
  // The joined dimension editor: the resize method (none: the automatic
  // canvas), a typed or preset dimension, and the aspect lock.
  void setJoinedResizeMode(const std::optional<std::string>& mode);
  void setJoinedDimension(bool widthAxis, double value);
  void toggleJoinedLock();
  // The trim of the joined timeline and the preview position on it.
  void setJoinedTrimStart(double seconds);
  void setJoinedTrimEnd(double seconds);
  void setJoinedCursor(double seconds);
  // The background of the joined output, or of the combined images.
  void setJoinedBackground(const std::string& color, bool transparent);
  // The combined images' video frame rate: whole numbers 1–30 only.
  void setCombinedFps(double fps);
  // The joined preview's tool: "Resize", "Trim" or "Background".
  void setJoinedTool(const std::string& tool);
  // Exports the joined or combined output; refused (with its sentence in the
  // message line) while over the length limit or with a canvas error.
  void exportJoined(std::function<void()> done = {});
  // "Generate audio preview": the joined audio output and its unedited
  // reference; "Cancel preview" stops it silently.
  void buildJoinedAudioComparison();
  void cancelJoinedAudioComparison();

  // --- saving -----------------------------------------------------------------
  // Plans the names over `list` (default: the export list) and captures the
  // destination and policy.
  PreparedSave prepareSave(const std::optional<std::vector<const SourceItem*>>& list = std::nullopt) const;
  // Saves the planned outputs of the given items; `done` runs on the core thread.
  void runSave(const PreparedSave& prepared, const std::vector<std::string>& ids, std::function<void(SaveReport)> done);
  // The save button: the export list's names, the given items (default: the
  // current items with an output); the report goes to the message line.
  void save(const std::optional<std::vector<std::string>>& ids, std::function<void()> done = {});
  bool folderChosen() const { return state_.saveDestination.isFolder(); }
  // "Choose folder…": `done` gets the label, nothing when cancelled, or the failure.
  void chooseExportFolder(std::function<void(PickedFolder)> done);
  // The destination dialog's Save.
  void setSaveDestination(const std::string& kind, const std::string& conflict);

  // --- adding sources -------------------------------------------------------
  // The one intake routine; sets and clears `adding` itself.
  void addFiles(std::vector<MediaFile> files, std::optional<std::string> token, std::string origin,
                std::function<void(AddedFiles)> done);
  // Reads and adds host files one by one; the caller has set `adding`.
  void addHostFiles(std::vector<HostFileRef> refs, std::function<void()> done);
  // The host's file dialog, then the intake.
  void pickFiles(std::function<void()> done);
  // Files dropped on the window; refused (tokens released) while busy.
  void takeDrop(std::vector<HostFileRef> refs, std::function<void()> done = {});
  void addSample(const std::string& id, std::function<void()> done);
  void addGeneratedSample(std::function<void()> done);
  // A sample workflow: its files added, its settings applied, only its items
  // enabled, its request waiting in the assistant, and what to try on the
  // message line. Ignored while exporting or adding.
  void loadScenario(const std::string& id, std::function<void()> done);
  // "Add sample images": the two generated pictures, added as samples.
  void addGeneratedSamples(std::function<void()> done);
  // One uploaded file; `done` gets nothing when the workspace was busy.
  void addUpload(MediaFile file, std::function<void(std::optional<AddedFiles>)> done);
  // Keeps a picture or sound for a layer and answers its reference; layer
  // files no item or shared layer names any more are let go. Fails with
  // "Layer files must be smaller than 16 MB.".
  LayerFileRef addLayerFile(MediaFile file);
  // The Batch Editor's shared layers, replaced whole (ignored while busy).
  // The enabled items' outputs were made without them and are let go.
  void setBatchLayers(std::vector<nlohmann::json> layers);
  // The assistant's "add one file" and "keep edited versions".
  void addAssistantFile(MediaFile file, std::function<void(AssistantAddition)> done);
  void keepEditedVersions(std::vector<MediaFile> files, bool batch, std::function<void(AssistantAddition)> done);

  // --- the assistant composer of the current context ------------------------
  AssistantComposer& composer() { return *composer_; }

 private:
  friend class AssistantComposer;
  struct IntakeRun;
  struct HostRun;
  struct ExportRun;

  void runNext(const std::shared_ptr<ExportRun>& run);
  void runItemDone(const std::shared_ptr<ExportRun>& run, const std::string& id, JobOutcome<ConversionResult> outcome);
  void runFinish(const std::shared_ptr<ExportRun>& run);
  void runEnd(const std::shared_ptr<ExportRun>& run);
  void combinedDone(const std::shared_ptr<ExportRun>& run, JobOutcome<ConversionResult> outcome);
  void stopRun();
  void applyJoinedResize(const std::optional<ResizeSpec>& spec);
  bool joinedEditable() const;
  // After every change: a comparison or pre-encoded file for another joined
  // configuration is dropped, and the combined file is encoded ahead again.
  void refreshJoinedJobs();
  void startCombined(const std::string& key, const CancelToken& cancel);
  void refreshJoinedSection();
  void startJoinedSection(const std::string& key, const CancelToken& cancel);
  void releaseJoinedSection();  // the blobs of the section shown
  void dropJoinedComparison();
  std::optional<ConversionResult> readyCombined(const std::string& key) const;
  std::optional<ConversionResult> readyJoinedAudio(const std::string& key) const;
  std::int64_t heldOutputBytes() const;
  void startDownload(const DownloadRequest& request);
  void releaseDownloads();

  void changed();
  void publish();
  // After every change: the edited item's preview and estimates follow what
  // changed, after their waits; the batch's estimates are refined in the background.
  void refreshPreview();
  void startPreview(const std::string& key);
  // Measures the sections beyond the previewed one and replaces the
  // preview's first estimate, unless a change came meanwhile.
  // Keeps the sections measured for the item in view and these settings.
  void rememberSections(const std::string& itemId, const std::string& settingsKey, std::vector<MeasuredSection> sections);
  void refineEstimate(const std::string& key, const std::string& itemId, ConversionSource source,
                      OutputSettings settings, MeasuredSection first);
  void releaseShownPreview();
  void releaseRetiringPreviews();
  void refreshBackgroundPass();
  void backgroundStep(std::size_t index, const CancelToken& cancel);
  // Drops the item's output, estimate and error: it is "Ready" again.
  void clearOutput(SourceItem& item);
  void releaseTrimStrip();
  void releaseAll();
  void finalizeDeletion(const std::string& id);
  // Once items are gone for good and the jobs that used them are done: a
  // job closes what the engine kept for their bytes and hands the freed
  // memory back to the system.
  void returnReleasedMemory();
  // Adds files made on a job thread as samples; ignored while busy.
  void addMadeFiles(std::function<std::vector<MediaFile>()> make, std::function<void()> done);
  void deleteNow(const std::string& id);
  void releaseToken(const std::string& token);
  void releaseBlob(const std::optional<BlobRef>& blob);
  BlobRef holdBytes(SharedBytes bytes, const std::string& mediaType);
  bool stale(std::uint64_t generation) const { return generation != generation_; }

  void intakeNext(const std::shared_ptr<IntakeRun>& run);
  void intakeFinish(const std::shared_ptr<IntakeRun>& run);
  void hostNext(const std::shared_ptr<HostRun>& run);
  void hostAfterRef(const std::shared_ptr<HostRun>& run);
  void reportFailure(const std::string& name, const std::string& text);
  SampleFetch sampleFetch() const;

  Core& core_;
  WorkspaceHost& host_;
  WorkspaceOptions options_;
  Workspace state_;
  std::uint64_t version_ = 0;
  // Counts workspaces: work begun for a torn-down one drops its results.
  std::uint64_t generation_ = 0;
  bool publishScheduled_ = false;
  TimerHandle publishTimer_;
  std::chrono::steady_clock::time_point lastPublish_{};
  // The stored default pattern, the starting `template` of every workspace.
  std::string defaultPattern_ = kBuiltInPattern;
  std::shared_ptr<ExportRun> run_;
  // Work that ends after the session is gone finds this expired.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::uint64_t downloadCount_ = 0;
  // The preview waiting or running, and the background pass.
  TimerHandle previewTimer_;
  CancelToken previewCancel_;
  TimerHandle passTimer_;
  CancelToken passCancel_;
  std::string passKey_;
  std::vector<BlobRef> retiringPreviews_;
  // The trim editor's context request under way, and the strip it showed last.
  CancelToken trimRequest_;
  std::optional<BlobRef> trimStrip_;
  std::unique_ptr<AssistantComposer> composer_;
  // The joined audio comparison under way, and the combined file's pre-encode.
  CancelToken comparisonCancel_;
  std::string comparisonKey_;
  TimerHandle combinedTimer_;
  CancelToken combinedCancel_;
  std::string combinedKey_;
  // The joined preview's section waiting or being encoded.
  TimerHandle sectionTimer_;
  CancelToken sectionCancel_;
  std::string sectionKey_;
};

}  // namespace corvelo
