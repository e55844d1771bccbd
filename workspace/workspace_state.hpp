#pragma once
// Everything one workspace holds: the records the user built (items, queue
// order, enabled set, views, joined output state, log) and the transient
// state around them (busy flags, message line, pending deletions).
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assistant/activity_log.hpp"
#include "workspace/composer/composer_state.hpp"
#include "workspace/core.hpp"
#include "workspace/runs/output_naming.hpp"
#include "workspace/runs/save_outputs.hpp"
#include "workspace/preview/preview_pane.hpp"
#include "workspace/queue/source_item.hpp"

namespace corvelo {

struct LayerFiles;

// Source bytes one workspace may hold, items and pending deletions together.
inline constexpr std::int64_t kSourceBudget = 104'857'600;
inline constexpr std::chrono::milliseconds kUndoPeriod{10'000};
// Output bytes one workspace may hold (150 MB).
inline constexpr std::int64_t kHeldOutputLimit = 157'286'400;
// How long a download's address stays valid.
inline constexpr std::chrono::milliseconds kDownloadHold{30'000};

// Still-image and combined-images settings.
struct SequenceSettings {
  double seconds = 1;
  std::string background = "#ffffff";
  bool transparent = false;
  double fps = 24;
};

struct JoinedTrim {
  double start = 0;
  std::optional<double> end;  // absent: to the end
};

// The assistant's unsent request for the batch.
struct AssistDraft {
  std::string prompt;
  std::vector<std::string> ids;
};

// A deletion that can still be undone.
struct PendingDeletion {
  SourceItem item;
  std::size_t index = 0;
  std::optional<std::string> previousId;
  std::optional<std::string> nextId;
  bool enabled = false;
  std::chrono::steady_clock::time_point deadline;
  TimerHandle timer;
  bool dismissed = false;
};

// The exact size of a joined output, for the joined configuration it was made under.
struct JoinedExactSize {
  std::string key;
  std::int64_t bytes = 0;
};

// The joined audio comparison: the output and the unedited reference over
// the whole joined range, for the joined configuration they were made under.
struct JoinedComparison {
  std::string key;
  HeldOutput output;
  HeldOutput reference;
};

// The comparison being built, or the failure of the last attempt.
struct JoinedComparisonRun {
  bool running = false;
  double progress = 0;
  std::optional<std::string> error;
};

// The combined file encoded ahead of the export, for its configuration.
struct ReadyCombined {
  std::string key;
  ConversionResult output;
};

// One section of the joined output, encoded for the joined preview, beside
// the same section of the unedited items, with a still of each at the cursor.
struct JoinedSection {
  std::string key;
  BlobRef clip;
  BlobRef originalClip;
  BlobRef output;    // PNG
  BlobRef original;  // PNG
  double start = 0;  // on the joined timeline
  double end = 0;
};

// The joined preview: the section shown, and the one being made.
struct JoinedSectionPreview {
  std::optional<JoinedSection> shown;
  bool loading = false;
  std::optional<std::string> error;
};

// A download the page starts once: bytes at "/blob/<id>?download=<name>".
struct StartedDownload {
  std::uint64_t id = 0;
  BlobRef blob;
  std::string name;
  TimerHandle release;
};

struct Workspace {
  std::vector<SourceItem> items;
  std::vector<std::string> selected;  // enabled ids, in enabling order
  std::optional<std::string> editing;
  bool batchSession = false;
  std::string tab = "Trim";
  bool resultView = false;
  bool saveDocked = false;
  OutputNaming naming;
  SequenceSettings sequence;
  bool joinSelected = false;
  std::optional<std::string> joinVideoFormat;
  bool individualSlides = false;
  JoinedTrim joinedTrim;
  nlohmann::json joinedGif = nlohmann::json::object();
  std::optional<nlohmann::json> joinedBackground;
  std::optional<nlohmann::json> joinedVideoResize;
  std::optional<nlohmann::json> joinedGifResize;
  bool joinedAspectLocked = true;
  std::string joinedTool = "Resize";  // "Resize", "Trim" or "Background"
  double joinedCursor = 0;            // preview position on the joined timeline
  // The last joined or combined output: its record with `result`, until a
  // newer one replaces it.
  std::optional<SourceItem> combined;
  double joinedProgress = 0;  // of the joined or combined run, 0 to 1
  std::optional<JoinedExactSize> joinedExactSize;
  std::optional<JoinedComparison> joinedComparison;
  JoinedComparisonRun joinedComparisonRun;
  std::optional<ReadyCombined> readyCombined;
  JoinedSectionPreview joinedSection;
  std::vector<nlohmann::json> batchLayers;
  // The pictures and sounds that layers name; replaced, never changed, so
  // a running conversion keeps the set it started with.
  std::shared_ptr<const LayerFiles> layerFiles;
  bool showFiles = false;
  bool managingBatch = false;
  std::map<std::string, nlohmann::json> fileAssistDrafts;
  AssistDraft batchAssistDraft;
  ActivityLog activity;  // `activity` and `logOpen`
  std::map<std::string, nlohmann::json> savedPanels;

  // Transient state.
  bool exporting = false;
  bool adding = false;
  bool saving = false;
  std::string message;
  bool addPanelOpen = false;
  bool queueExpanded = true;
  std::vector<PendingDeletion> pendingDeletions;  // oldest first
  // The save panel: destination, conflict policy, the save-in-progress flag,
  // the folder last chosen in the destination dialog, downloads to start.
  SaveDestination saveDestination;
  std::string conflict = "keep-both";
  bool saveInProgress = false;
  bool foldersAvailable = false;  // a desktop window can show the folder dialog
  std::optional<SaveDestination> chosenFolder;
  std::vector<StartedDownload> downloads;
  PreviewPane preview;
  ComposerPanel composer;  // the assistant composer of the current context
};

}  // namespace corvelo
