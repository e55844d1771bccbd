/*
 * Derives what the enabled items produce together and prepares it for the encoders, without
 * changing the workspace. deriveJoined comes first: it settles mode, format, timeline, trim and
 * canvas in one view, which the other functions take along with the same workspace. From that view
 * come the record that stands for the output, the encoder options, the dimension editor and any
 * refusal. joinedKey turns the same inputs into text, by which finished files are matched to their
 * configuration. The view points at an item of the workspace, so it must not outlive it or be used
 * after the items change.
 */
#include "workspace/joined/joined_output.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/layers/layer.hpp"
#include "engine/math/round.hpp"
#include "engine/settings/default_settings.hpp"
#include "engine/settings/settings_change.hpp"
#include "engine/settings/settings_json.hpp"
#include "workspace/derived_values.hpp"

namespace corvelo {
namespace {

// The shortest trim range in seconds. It keeps the start below the end even when there is nothing
// to play.
constexpr double kMinRange = 0.01;

bool joinedSlideFormat(const std::string& format) { return isJoinVisual(format); }

std::string formatOf(const SourceItem& item) { return std::string(formatKey(item.settings.format)); }

// A still lasts its own sequence time, or the shared time if it has none. Other items last their
// trimmed length, and an end before the start counts as 0.
double segmentLength(const SourceItem& item, double imageSeconds) {
  if (isStillImage(item.facts)) return item.facts.sequenceSeconds.value_or(imageSeconds);
  return std::max(0.0, item.settings.end - item.settings.start);
}

bool sharedAudioLayer(const Workspace& workspace) {
  return std::any_of(workspace.batchLayers.begin(), workspace.batchLayers.end(), [](const nlohmann::json& record) {
    const Layer layer = readLayer(record);
    return layer.kind == LayerKind::audio && layer.enabled;
  });
}

// A format that is neither GIF nor video, the empty one included, gets the audio limit.
double lengthLimit(const std::string& format) {
  if (format == "gif") return kJoinGifSeconds;
  if (isJoinVideo(format)) return kJoinVideoSeconds;
  return kJoinAudioSeconds;
}

// The specification the combined images' first image settings describe.
std::optional<ResizeSpec> combinedSpec(const OutputSettings& first, const OutputGeometry& automatic) {
  // Without a stored mode the image counts as "width". The mode "original" gives no specification.
  const std::string mode = first.resizeMode.value_or("width");
  if (mode == "original") return std::nullopt;
  ResizeSpec spec;
  if (mode == "width" || mode == "height") {
    spec.mode = mode;
  } else {
    // The word "fill" differs between the two sides: a fit of "cover" is the editor's "fill", and
    // a fit of "fill" is its "stretch".
    spec.mode = first.fit == "cover" ? "fill" : first.fit == "fill" ? "stretch" : "fit";
  }
  spec.width = static_cast<int>(first.width);
  // An image without a height of its own takes the automatic canvas height.
  spec.height = first.height ? static_cast<int>(*first.height) : automatic.height;
  spec.aspectRatio = first.aspectRatio;
  return spec;
}


std::string overLimitText(double limit) {
  char number[32];
  // %g leaves out trailing zeros, so 60.0 reads "60" and 7.5 reads "7.5".
  std::snprintf(number, sizeof number, "%g", limit);
  return std::string("Shorten the clips before exporting. Joined output is limited to ") + number + " seconds.";
}

// Counts enabled layers of every kind, while sharedAudioLayer looks for sound alone.
bool sharedLayerEnabled(const Workspace& workspace) {
  return std::any_of(workspace.batchLayers.begin(), workspace.batchLayers.end(),
                     [](const nlohmann::json& record) { return readLayer(record).enabled; });
}

}  // namespace

// An untrimmed end is the total itself, so no tolerance is needed. With a total below 0.01 the end
// lies past it, which still counts as whole.
bool JoinedView::wholeRange() const { return rangeStart <= 0 && rangeEnd >= total; }

JoinedView deriveJoined(const Workspace& workspace) { return deriveJoined(workspace, platformEncoderCapabilities()); }

// The order matters: the modes decide the formats, the format decides the canvas and the limit,
// and the trim range must be known before the length is checked.
JoinedView deriveJoined(const Workspace& workspace, const EncoderCapabilities& encoders) {
  JoinedView view;
  const auto enabled = enabledItems(workspace);
  if (isBatchView(workspace)) {
    std::vector<const SourceFacts*> facts;
    for (const SourceItem* item : enabled) facts.push_back(&item->facts);
    view.kind = selectionJoinKind(facts);
  }
  // At least two enabled items, all of them stills, outside editing.
  view.imageBatch = !workspace.editing && enabled.size() >= 2 &&
                    std::all_of(enabled.begin(), enabled.end(), [](const SourceItem* item) { return isStillImage(item->facts); });
  // Set only when all enabled items agree. Mixed formats leave it empty, which also rules out
  // combined mode.
  if (!enabled.empty() && std::all_of(enabled.begin(), enabled.end(), [&](const SourceItem* item) {
        return formatOf(*item) == formatOf(*enabled.front());
      })) {
    view.commonFormat = formatOf(*enabled.front());
  }
  const bool choiceMade = workspace.joinSelected || workspace.individualSlides;
  // Combining is the default for a batch of stills. Choosing to join or to keep individual slides
  // turns it off, so the two modes never hold together.
  view.combinedMode = view.imageBatch && !choiceMade && view.commonFormat && joinedSlideFormat(*view.commonFormat);
  view.joinedMode = workspace.joinSelected && view.kind && !view.combinedMode;

  for (const SourceItem* item : enabled) {
    if (joinedAudio(item->facts, item->settings)) view.hasSound = true;
  }
  if (sharedAudioLayer(workspace)) view.hasSound = true;

  if (view.kind == "video") view.formats = {"mp4", "webm", "gif"};
  // A selection with sound can also be saved as audio alone. A video selection with sound and both
  // encoders offers mp4, webm, gif, wav, mp3, m4a and ogg, in that order.
  if (view.kind == "audio" || (view.kind && view.hasSound)) {
    view.formats.insert(view.formats.end(), {"wav", "mp3"});
    if (encoders.aac) view.formats.push_back("m4a");
    if (encoders.opus) view.formats.push_back("ogg");
  }
  auto offered = [&](const std::optional<std::string>& format) {
    return format && std::find(view.formats.begin(), view.formats.end(), *format) != view.formats.end();
  };
  // The stored choice wins while it is offered. If the selection changes, for example from video
  // to audio with "mp4" stored, the common format is tried next, then the first one offered.
  if (offered(workspace.joinVideoFormat)) {
    view.format = *workspace.joinVideoFormat;
  } else if (offered(view.commonFormat)) {
    view.format = *view.commonFormat;
  } else if (!view.formats.empty()) {
    view.format = view.formats.front();
  }
  view.outputFormat = view.joinedMode ? view.format : view.commonFormat.value_or("");

  // Segments lie end to end: clips of 2 and 3 seconds take 0 to 2 and 2 to 5, with a total of 5.
  double at = 0;
  for (const SourceItem* item : enabled) {
    const double length = segmentLength(*item, workspace.sequence.seconds);
    view.sequence.push_back({item->id, at, at + length});
    at += length;
  }
  view.total = at;
  const double wanted = workspace.joinedTrim.end.value_or(view.total);
  // The end is clamped first because the start is clamped against it. With a total of 5, a trim
  // from 8 to 9 becomes 4.99 to 5. With nothing enabled the range is 0 to 0.01.
  view.rangeEnd = std::max(kMinRange, std::min(wanted, view.total));
  view.rangeStart = std::max(0.0, std::min(workspace.joinedTrim.start, view.rangeEnd - kMinRange));

  // The first video of known width sets the frame, wherever it stands in the sequence. The first
  // still is used when there is no such video.
  for (const SourceItem* item : enabled) {
    if (item->facts.kind == SourceKind::video && item->facts.width > 0) {
      view.reference = item;
      break;
    }
  }
  if (!view.reference) {
    for (const SourceItem* item : enabled) {
      if (isStillImage(item->facts)) {
        view.reference = item;
        break;
      }
    }
  }
  const bool gif = view.outputFormat == "gif";
  if (view.reference) view.automaticCanvas = defaultJoinedFrame(view.reference->facts, gif, kJoinLongestSide);

  if (view.active() && view.visual() && view.reference) {
    // A size that cannot be used is kept as text in the view instead of escaping, so the view is
    // still returned, with its canvas empty.
    try {
      if (view.combinedMode) {
        const SourceItem& first = *enabled.front();
        OutputGeometry canvas = first.settings.resizeMode == "original"
                                    ? view.automaticCanvas
                                    : outputGeometry(view.reference->facts, first.settings);
        // Checked before the canvas is stored, so a failed check leaves it absent.
        checkJoinedFrame(canvas, gif, kJoinLongestSide);
        view.canvas = canvas;
      } else {
        // GIF and video keep separate resize choices, so changing format does not carry one size
        // over to the other.
        const auto& choice = gif ? workspace.joinedGifResize : workspace.joinedVideoResize;
        view.canvas = joinedFrameFor(view.reference->facts, view.reference->settings, view.format, choice,
                                     kJoinLongestSide);
      }
    } catch (const std::exception& failure) {
      view.canvasError = failure.what();
    }
  }

  view.limit = lengthLimit(view.outputFormat);
  // The small allowance keeps rounding in the summed clip lengths from pushing a sequence that is
  // exactly at the limit over it.
  view.overLimit = view.active() && view.length() > view.limit + 1e-8;

  if (view.canvas) {
    const double ratio = static_cast<double>(view.canvas->width) / view.canvas->height;
    for (const SourceItem* item : enabled) {
      const SourceFacts& facts = item->facts;
      if (isStillImage(facts) || isAnimatedGif(facts)) view.backgroundAvailable = true;
      // A contained picture leaves bars when its shape differs from the canvas by more than 0.1
      // percent. On 1280 by 720, a picture of 1279 by 720 still matches, but 1278 by 720 does not.
      if (view.canvas->fit == "contain" && facts.width > 0 && facts.height > 0 &&
          std::abs(static_cast<double>(facts.width) / facts.height - ratio) > 1e-3 * ratio) {
        view.backgroundAvailable = true;
      }
    }
  }
  return view;
}

std::vector<PresetSource> presetSources(const Workspace& workspace) {
  std::vector<PresetSource> pictures;
  for (const SourceItem* item : enabledItems(workspace)) {
    // Items without a width, such as audio, have no size to offer.
    if (item->facts.width > 0) pictures.push_back({item->name, item->facts.width, item->facts.height});
  }
  return pictures;
}

DimensionEditor joinedDimensionEditor(const Workspace& workspace, const JoinedView& view) {
  DimensionEditor editor;
  editor.automatic = view.automaticCanvas;
  editor.canvas = view.canvas;
  editor.gif = view.outputFormat == "gif";
  editor.aspectLocked = workspace.joinedAspectLocked;
  // Combined images are sized by the first image's own settings, joined output by the choice
  // stored in the workspace.
  if (view.combinedMode) {
    const auto enabled = enabledItems(workspace);
    if (!enabled.empty()) editor.spec = combinedSpec(enabled.front()->settings, view.automaticCanvas);
  } else {
    editor.spec = resizeSpecFromJson(editor.gif ? workspace.joinedGifResize : workspace.joinedVideoResize);
  }
  return editor;
}

// Builds an item that is in no list, so the output can go through the same steps as a real source.
// Without an active mode there is none.
std::optional<SourceItem> joinedRecord(const Workspace& workspace, const JoinedView& view) {
  if (!view.active()) return std::nullopt;
  SourceItem record;
  record.status = "Ready";
  record.facts.duration = view.length();
  // With a canvas error the record still gets a size, from the automatic canvas.
  const OutputGeometry size = view.canvas.value_or(view.automaticCanvas);
  if (view.joinedMode) {
    record.id = kJoinedOutputId;
    const bool visual = isJoinVisual(view.format);
    record.name = view.format == "gif" ? "Joined animation" : visual ? "Joined video" : "Joined audio";
    record.facts.kind = visual ? SourceKind::video : SourceKind::audio;
    record.facts.width = visual ? size.width : 0;
    record.facts.height = visual ? size.height : 0;
    record.facts.audio = view.format != "gif" && view.hasSound;
    record.settings = overlaid(defaultSettings(view.length(), record.facts.width),
                               settingsChangeFromJson(workspace.joinedGif));
    // Set after the overlay, so the format of the view wins over one stored in joinedGif.
    record.settings.format = *formatFromKey(view.format);
  } else {
    record.id = kCombinedOutputId;
    record.name = "Combined images";
    record.facts.kind = SourceKind::video;
    record.facts.width = size.width;
    record.facts.height = size.height;
    record.facts.audio = view.commonFormat != "gif" && view.hasSound;
    record.settings = enabledItems(workspace).front()->settings;
    // The first image's settings are reused, but its range is replaced by one from 0 to the length
    // of the whole output.
    record.settings.start = 0;
    record.settings.end = view.length();
  }
  return record;
}

std::optional<SlideshowOptions> slideshowOptions(const Workspace& workspace, const JoinedView& view) {
  if (!view.combinedMode || !view.canvas) return std::nullopt;
  // Combined mode means at least two enabled images, so a first one exists.
  const OutputSettings& first = enabledItems(workspace).front()->settings;
  SlideshowOptions options;
  options.format = view.outputFormat;
  options.seconds = workspace.sequence.seconds;
  options.width = view.canvas->width;
  options.height = view.canvas->height;
  options.fit = view.canvas->fit;
  const bool gif = view.outputFormat == "gif";
  // A GIF takes its frame rate from the first image, a video from the sequence.
  options.fps = static_cast<int>(gif ? first.gifFps : workspace.sequence.fps);
  options.quality = first.quality;
  // Everything but "once" loops, a missing value included. A repeat count is passed on for
  // "repeat" alone.
  options.loop = first.gifLoop != "once";
  if (first.gifLoop == "repeat") options.repeat = first.gifRepeat;
  options.colors = static_cast<int>(first.gifColors);
  options.dither = first.gifDither;
  options.background = workspace.sequence.background;
  options.transparent = gif && workspace.sequence.transparent;
  return options;
}

JoinOptions joinedOptions(const Workspace& workspace, const JoinedView& view, const SourceItem& record,
                          JoinWindow window) {
  JoinOptions options;
  options.frame = view.canvas;
  options.window = window;
  options.layers = workspace.batchLayers;
  options.layerOrigin = view.rangeStart;
  options.gif = record.settings;
  const std::string& format = view.outputFormat;
  if (view.combinedMode && isJoinVideo(format) && view.canvas) {
    const double fps = workspace.sequence.fps;
    const double quality = record.settings.quality / 100;
    // Bits grow with the pixels per second and the square of quality. For 1280 by 720 at 30 frames
    // and quality 80 this is 27,648,000 × 0.1558, or 4,307,558 after rounding, within the bounds
    // of 40,000 and 20,000,000.
    const double bitrate = static_cast<double>(view.canvas->width) * view.canvas->height * fps *
                           (0.015 + quality * quality * 0.22);
    options.fps = static_cast<int>(fps);
    options.bitrate = static_cast<std::int64_t>(std::clamp(roundHalfUp(bitrate), 40000.0, 20000000.0));
  }
  if (isJoinVisual(format)) {
    if (view.combinedMode) {
      options.background = workspace.sequence.background;
      options.transparent = format == "gif" && workspace.sequence.transparent;
    } else {
      const auto& chosen = workspace.joinedBackground;
      // Without a stored background, or one without a colour, black is used. Transparency is
      // passed on for GIF alone.
      options.background = chosen ? chosen->value("color", std::string("#000000")) : "#000000";
      options.transparent = format == "gif" && chosen && chosen->value("transparent", false);
    }
  }
  return options;
}

std::vector<JoinItem> joinItems(const Workspace& workspace) {
  std::vector<JoinItem> items;
  for (const SourceItem* item : enabledItems(workspace)) {
    items.push_back({ConversionSource{item->facts, item->file, workspace.layerFiles}, item->settings});
  }
  return items;
}

// Whatever shapes the output must be part of this key. A setting left out could change while a
// file made before it still counted as ready. The JSON object sorts its names, so equal inputs
// give equal text.
std::string joinedKey(const Workspace& workspace, const JoinedView& view) {
  nlohmann::json key = {
      {"mode", view.joinedMode ? "joined" : view.combinedMode ? "combined" : "none"},
      {"format", view.outputFormat},
      {"range", {view.rangeStart, view.rangeEnd}},
      {"seconds", workspace.sequence.seconds},
      {"fps", workspace.sequence.fps},
      {"background", workspace.sequence.background},
      {"transparent", workspace.sequence.transparent},
      {"joinedBackground", workspace.joinedBackground.value_or(nullptr)},
      {"joinedGif", workspace.joinedGif},
      {"layers", workspace.batchLayers},
  };
  if (view.canvas) key["canvas"] = {view.canvas->width, view.canvas->height, view.canvas->fit};
  nlohmann::json items = nlohmann::json::array();
  for (const SourceItem* item : enabledItems(workspace)) {
    // -1 stands for an item without its own sequence time, which keeps it apart from one set to a
    // real length.
    items.push_back({item->id, toJson(item->settings), item->facts.sequenceSeconds.value_or(-1), item->facts.duration});
  }
  key["items"] = std::move(items);
  return key.dump();
}

// Gives the first reason that applies: length, then canvas, then missing slide options. No value
// means the export may start.
std::optional<std::string> joinedRefusal(const Workspace& workspace, const JoinedView& view) {
  if (view.overLimit) return overLimitText(view.limit);
  if (view.canvasError) return view.canvasError;
  if (view.combinedMode && !slideshowOptions(workspace, view)) return "Choose output dimensions for the combined images.";
  return std::nullopt;
}

std::string joinedOverLimitText(double limit) { return overLimitText(limit); }

// Slides can be used only for the full sequence with no shared layer enabled. A trimmed or layered
// GIF goes through joinMedia instead.
bool combinedGifBySlides(const Workspace& workspace, const JoinedView& view) {
  return view.combinedMode && view.outputFormat == "gif" && view.wholeRange() && !sharedLayerEnabled(workspace);
}

// Such a trimmed or layered GIF is not made ahead, while combined mp4 and webm are.
bool combinedEncodedAhead(const Workspace& workspace, const JoinedView& view) {
  if (!view.combinedMode) return false;
  return combinedGifBySlides(workspace, view) || view.outputFormat == "mp4" || view.outputFormat == "webm";
}

std::string joinedDurationText(double seconds) {
  // Rounding to whole tenths before splitting carries over into the minutes: 59.96 seconds become
  // 600 tenths and read "1:00.0", not "0:60.0". Negative lengths count as 0.
  const long long tenths = static_cast<long long>(roundHalfUp(std::max(0.0, seconds) * 10));
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld.%lld", tenths / 600, (tenths % 600) / 10, tenths % 10);
  return text;
}

}  // namespace corvelo
