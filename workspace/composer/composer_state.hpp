#pragma once
// The assistant composer's panel as the view shows it: the request history
// with what each request changed, the outcome of the last operation, the
// local previews and a generative edit waiting for the user's confirmation.
// One panel belongs to one context (the batch, or one opened item) and is
// started afresh when the context changes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assistant/request_plan.hpp"
#include "assistant/size_limit.hpp"
#include "engine/bytes.hpp"
#include "engine/settings/output_settings.hpp"
#include "workspace/queue/source_item.hpp"

namespace corvelo {

// The edit a history entry re-runs: a settings or meme plan, or a GIF command.
struct ReplayEdit {
  RequestPlan plan;               // kind settings or meme, when `gifCommand` is empty
  std::optional<std::string> gifCommand;  // the command's text
};

// One item a request changed: its settings before, and the names of the
// fields whose value changed.
struct ReplayFile {
  std::string id;
  OutputSettings before;
  std::vector<std::string> fields;
};

struct RequestHistoryEntry {
  std::string summary;
  std::string request;  // the text typed
  ReplayEdit edit;
  std::vector<ReplayFile> files;
};

// One settings change of the last settings request.
struct AppliedChange {
  std::string id;
  std::string name;
  OutputSettings before;
  SizeLimitTest test;
  std::string sourceFormat;  // the item's own format as shown ("JPG")
};

struct ComposerProblem {
  std::string name;
  std::string message;
};

// An edited picture the user may keep as a new item.
struct LocalPreview {
  std::string sourceId;
  std::string sourceName;
  MediaFile file;  // PNG
  BlobRef address;
};

// A generative edit waiting for the upload to be confirmed.
struct EditConfirmation {
  std::vector<std::string> sources;  // item ids
  std::vector<std::string> names;
  std::string prompt;
  std::string selectionKey;
  std::string reason;
  std::optional<std::string> mode;
  bool checking = false;
  std::optional<std::string> error;
};

// Where the view should put the focus next; `seq` grows with every request.
struct ComposerFocus {
  std::uint64_t seq = 0;
  std::optional<std::size_t> entry;  // none: the field
};

struct ComposerPanel {
  // "batch", an item id, or empty when there is nothing to ask about.
  std::string context;
  std::vector<RequestHistoryEntry> history;
  std::optional<std::size_t> editingIndex;
  std::string editingText;
  bool busy = false;
  std::string status;
  std::string message;
  std::string summary;
  bool collapsed = false;
  std::vector<AppliedChange> applied;
  std::vector<ComposerProblem> problems;
  std::vector<LocalPreview> previews;
  std::size_t shownPreview = 0;
  std::optional<EditConfirmation> confirmation;
  bool editRun = false;
  bool stopRequested = false;
  ComposerFocus focus;
};

}  // namespace corvelo
