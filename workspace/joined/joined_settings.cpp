// The joined output's controls: the batch export choice, output type, GIF
// settings, dimension editor, trim of the joined timeline, background,
// combined frame rate and preview tool. Each is ignored while the workspace
// is busy.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/settings/settings_change.hpp"
#include "workspace/derived_values.hpp"
#include "workspace/joined/joined_output.hpp"
#include "workspace/workspace_session.hpp"

namespace corvelo {
namespace {

// An end this close to the total, in seconds, counts as the end of the timeline.
constexpr double kTrimEndSnap = 0.005;

// Both bounds are inclusive. NaN, infinities and fractions fail.
bool wholeIn(double value, double low, double high) {
  return std::isfinite(value) && value == std::floor(value) && value >= low && value <= high;
}

// One unknown key or bad value refuses the whole change, so a partly valid one is never merged. An
// empty object passes and alters nothing.
bool validGifChange(const nlohmann::json& change) {
  if (!change.is_object()) return false;
  for (const auto& [key, value] : change.items()) {
    if (key == "gifFps") {
      if (!value.is_number() || !wholeIn(value.get<double>(), 1, 30)) return false;
    } else if (key == "gifColors") {
      static const int kColors[] = {256, 128, 64, 32, 16, 8, 4, 2};
      // The type is checked first because get<double>() throws on a string. Comparing as double
      // also keeps a value such as 128.5 from matching 128.
      if (!value.is_number() || std::find(std::begin(kColors), std::end(kColors), value.get<double>()) == std::end(kColors)) {
        return false;
      }
    } else if (key == "gifLoop") {
      if (!value.is_string() || (value != "forever" && value != "once" && value != "repeat")) return false;
    } else if (key == "gifRepeat") {
      if (!value.is_number() || !wholeIn(value.get<double>(), 1, 100)) return false;
    } else {
      return false;
    }
  }
  return true;
}

bool validColor(const std::string& color) {
  if (color.size() != 7 || color[0] != '#') return false;
  // isxdigit is undefined for negative values, which a plain char can hold, hence the cast.
  return std::all_of(color.begin() + 1, color.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

// The cursor and tool setters do not ask this, so both can change during a job.
bool WorkspaceSession::joinedEditable() const { return !isBusy(state_); }

// The two flags are kept opposite: choosing one kind of export clears the other.
void WorkspaceSession::setBatchExport(bool join) {
  if (!joinedEditable()) return;
  if (!join) {
    state_.individualSlides = true;
    state_.joinSelected = false;
    return changed();
  }
  state_.joinSelected = true;
  state_.individualSlides = false;
  // The view is derived after the flags are set, because it depends on them.
  const JoinedView view = deriveJoined(state_);
  auto offered = [&](const std::optional<std::string>& format) {
    return format && std::find(view.formats.begin(), view.formats.end(), *format) != view.formats.end();
  };
  // A stored choice that is still offered stays. With gif stored and only ogg sounds, the choice
  // becomes ogg. If neither is offered, the stored value is left and deriveJoined falls back by
  // itself.
  if (!offered(state_.joinVideoFormat) && offered(view.commonFormat)) state_.joinVideoFormat = view.commonFormat;
  changed();
}

void WorkspaceSession::setJoinedFormat(const std::string& format) {
  if (!joinedEditable()) return;
  const JoinedView view = deriveJoined(state_);
  if (std::find(view.formats.begin(), view.formats.end(), format) == view.formats.end()) return;
  state_.joinVideoFormat = format;
  changed();
}

void WorkspaceSession::setJoinedGif(const nlohmann::json& change) {
  if (!joinedEditable() || !validGifChange(change)) return;
  // update() merges by key, so settings not named in the change keep their values.
  state_.joinedGif.update(change);
  changed();
}

// Combined images have no resize of their own, so the spec is translated into settings for every
// enabled item. Joined output stores the spec itself, one for GIF and one for video.
void WorkspaceSession::applyJoinedResize(const std::optional<ResizeSpec>& spec) {
  const JoinedView view = deriveJoined(state_);
  if (view.combinedMode) {
    SettingsChange change;
    change.aspectLocked.emplace(false);
    if (!spec) {
      change.resizeMode.emplace("original");
      // emplace() without an argument puts an empty value into the change, which is different from
      // leaving the field out of it.
      change.aspectRatio.emplace();
    } else {
      const bool axis = spec->mode == "width" || spec->mode == "height";
      change.resizeMode.emplace(axis ? spec->mode : "both");
      // The two vocabularies differ: "fill" in a spec covers the canvas and becomes "cover", while
      // "stretch" becomes the item setting called "fill".
      change.fit = spec->mode == "fill" ? "cover" : spec->mode == "stretch" ? "fill" : "contain";
      change.width = spec->width;
      change.height.emplace(spec->height);
      change.aspectRatio.emplace(spec->aspectRatio);
      change.preventUpscale.emplace(false);
    }
    std::vector<std::string> ids;
    for (const SourceItem* item : enabledItems(state_)) ids.push_back(item->id);
    return changeItemSettings(change, ids);
  }
  if (!view.joinedMode || !view.visual()) return;
  auto& stored = view.format == "gif" ? state_.joinedGifResize : state_.joinedVideoResize;
  // Without a spec the stored resize is cleared, and the canvas is automatic again.
  stored = spec ? std::optional<nlohmann::json>(toJson(*spec)) : std::nullopt;
  changed();
}

void WorkspaceSession::setJoinedResizeMode(const std::optional<std::string>& mode) {
  if (!joinedEditable() || (mode && !isResizeMode(*mode))) return;
  const JoinedView view = deriveJoined(state_);
  applyJoinedResize(joinedDimensionEditor(state_, view).chooseMode(mode));
}

void WorkspaceSession::setJoinedDimension(bool widthAxis, double value) {
  // This range is only a coarse gate. A width of 2000 is accepted and stored for joined video, and
  // deriveJoined then reports the canvas error.
  if (!joinedEditable() || !wholeIn(value, 2, 100000)) return;
  const JoinedView view = deriveJoined(state_);
  applyJoinedResize(joinedDimensionEditor(state_, view).typed(widthAxis, value));
}

void WorkspaceSession::toggleJoinedLock() {
  if (!joinedEditable()) return;
  const JoinedView view = deriveJoined(state_);
  const DimensionEditor editor = joinedDimensionEditor(state_, view);
  auto [locked, spec] = editor.toggledLock();
  state_.joinedAspectLocked = locked;
  // With no resize in force there is no spec to rework, so only the lock itself changes.
  if (editor.spec) return applyJoinedResize(spec);
  changed();
}

void WorkspaceSession::setJoinedTrimStart(double seconds) {
  if (!joinedEditable() || !std::isfinite(seconds) || seconds < 0) return;
  // The start is stored as given, even past the total. deriveJoined brings it into range on each
  // read, so it takes effect again if the timeline grows.
  state_.joinedTrim.start = seconds;
  state_.joinedCursor = seconds;
  changed();
}

void WorkspaceSession::setJoinedTrimEnd(double seconds) {
  if (!joinedEditable() || !std::isfinite(seconds) || seconds < 0) return;
  const JoinedView view = deriveJoined(state_);
  if (std::abs(seconds - view.total) <= kTrimEndSnap) {
    // No stored end means the range follows the total when clips are added or trimmed. With a
    // total of 8.5, an end of 8.496 does this while 8.49 is stored as a fixed end.
    state_.joinedTrim.end.reset();
  } else {
    state_.joinedTrim.end = seconds;
  }
  const double end = state_.joinedTrim.end.value_or(view.total);
  // The cursor goes one second before the end, so that the one-second preview shows the new
  // ending: an end of 8.5 puts it at 7.5, or at the trim start if that is later.
  state_.joinedCursor = std::max(state_.joinedTrim.start, end - 1);
  changed();
}

void WorkspaceSession::setJoinedCursor(double seconds) {
  if (!std::isfinite(seconds)) return;
  // There is no upper bound here; the preview keeps its section inside the joined range.
  state_.joinedCursor = std::max(0.0, seconds);
  changed();
}

void WorkspaceSession::setJoinedBackground(const std::string& color, bool transparent) {
  if (!joinedEditable() || !validColor(color)) return;
  const JoinedView view = deriveJoined(state_);
  if (view.combinedMode) {
    state_.sequence.background = color;
    // Transparency is kept only for GIF. For other formats the request is stored as false, and the
    // colour still applies.
    state_.sequence.transparent = transparent && view.outputFormat == "gif";
  } else if (view.joinedMode) {
    state_.joinedBackground = nlohmann::json{{"color", color}, {"transparent", transparent && view.format == "gif"}};
  } else {
    return;
  }
  changed();
}

void WorkspaceSession::setCombinedFps(double fps) {
  // An unchanged rate returns early, without announcing a change.
  if (!joinedEditable() || !wholeIn(fps, 1, 30) || fps == state_.sequence.fps) return;
  state_.sequence.fps = fps;
  changed();
}

void WorkspaceSession::setJoinedTool(const std::string& tool) {
  if (tool != "Resize" && tool != "Trim" && tool != "Background") return;
  state_.joinedTool = tool;
  changed();
}

}  // namespace corvelo
