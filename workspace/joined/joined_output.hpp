#pragma once
// The joined output of the Batch Editor: which joined mode holds, what it
// produces (format, canvas, timeline, range, limits) and the record naming,
// saving and preview use for it. Recomputed from the workspace on every read.
#include <optional>
#include <string>
#include <vector>

#include "engine/join/join_media.hpp"
#include "engine/settings/encoder_capabilities.hpp"
#include "workspace/joined/joined_dimensions.hpp"
#include "workspace/workspace_state.hpp"

namespace corvelo {

inline constexpr const char* kJoinedOutputId = "joined-output";
inline constexpr const char* kCombinedOutputId = "combined-output";

// One enabled item's place on the joined timeline.
struct ClipSegment {
  std::string id;
  double start = 0;
  double end = 0;
};

struct JoinedView {
  std::optional<std::string> kind;  // "video", "audio"
  bool imageBatch = false;
  bool combinedMode = false;
  bool joinedMode = false;
  std::optional<std::string> commonFormat;
  std::vector<std::string> formats;
  std::string format = "wav";        // the joined format
  std::string outputFormat;          // the joined format in joined mode, else the common format
  std::vector<ClipSegment> sequence;
  double total = 0;
  double rangeStart = 0;             // the joined range in force
  double rangeEnd = 0.01;
  const SourceItem* reference = nullptr;
  bool hasSound = false;
  OutputGeometry automaticCanvas{2, 2, "contain"};
  std::optional<OutputGeometry> canvas;
  std::optional<std::string> canvasError;
  double limit = 0;
  bool overLimit = false;
  bool backgroundAvailable = false;

  bool active() const { return joinedMode || combinedMode; }
  bool visual() const { return isJoinVisual(outputFormat); }
  double length() const { return rangeEnd - rangeStart; }
  // The range covers the whole timeline.
  bool wholeRange() const;
};

JoinedView deriveJoined(const Workspace& workspace, const EncoderCapabilities& encoders);
// With this machine's encoders.
JoinedView deriveJoined(const Workspace& workspace);

// The dimension editor as it stands for the mode in force.
DimensionEditor joinedDimensionEditor(const Workspace& workspace, const JoinedView& view);
// The enabled items with a picture, as presets.
std::vector<PresetSource> presetSources(const Workspace& workspace);

// "joined-output" or "combined-output", when a joined mode holds.
std::optional<SourceItem> joinedRecord(const Workspace& workspace, const JoinedView& view);

// Combined images mode with a valid canvas.
std::optional<SlideshowOptions> slideshowOptions(const Workspace& workspace, const JoinedView& view);

// What joinMedia takes besides the items, for a window of the joined timeline.
JoinOptions joinedOptions(const Workspace& workspace, const JoinedView& view, const SourceItem& record,
                          JoinWindow window);
// Copies of the enabled items, as joinMedia and combineImages take them.
std::vector<JoinItem> joinItems(const Workspace& workspace);
// The items as they are without their edits, for the comparisons: own trim
// and duration, no layers, colour edit or background, sound on.
std::vector<JoinItem> plainCopies(std::vector<JoinItem> items);

// Everything the joined output depends on; equal keys make equal outputs.
std::string joinedKey(const Workspace& workspace, const JoinedView& view);

// Why the joined output cannot be exported now: over the length limit, a
// canvas error, or combined images without a canvas.
std::optional<std::string> joinedRefusal(const Workspace& workspace, const JoinedView& view);
std::string joinedOverLimitText(double limit);
// Combined images made slide by slide: a GIF over the whole range without
// an enabled shared layer.
bool combinedGifBySlides(const Workspace& workspace, const JoinedView& view);
// Combined images whose file is encoded ahead of the export, so that its
// exact size shows before exporting: the GIF made slide by slide, and MP4 or
// WebM video, whose still pictures need far less than the bitrate they are
// given and so cannot be told from a formula. Whether it can be made now
// is joinedRefusal's to say.
bool combinedEncodedAhead(const Workspace& workspace, const JoinedView& view);

// Minutes, a colon and seconds with one decimal padded to four: 1:05.3, 0:09.0.
std::string joinedDurationText(double seconds);

}  // namespace corvelo
