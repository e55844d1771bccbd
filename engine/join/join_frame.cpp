// The canvas, bitrate and kind of a joined clip: pure rules on the items'
// facts, shared by the engine and the workspace's joined panel.
#include <algorithm>
#include <cmath>

#include "engine/failure.hpp"
#include "engine/join/join_media.hpp"
#include "engine/layers/layer.hpp"

namespace corvelo {

namespace {
constexpr double kJoinPixelLimit = 2097152;
constexpr int kGifCanvasWidth = 640;
constexpr int kGifCanvasHeight = 960;
}  // namespace

bool isJoinVideo(const std::string& format) { return format == "mp4" || format == "webm"; }
bool isJoinVisual(const std::string& format) { return isJoinVideo(format) || format == "gif"; }
bool isJoinAudio(const std::string& format) {
  return format == "wav" || format == "mp3" || format == "m4a" || format == "ogg";
}

// One video or image is enough for "video"; "audio" needs every item to be without pictures. A
// null entry or a count outside the limits gives nothing.
std::optional<std::string> selectionJoinKind(const std::vector<const SourceFacts*>& items) {
  if (items.size() < static_cast<std::size_t>(kJoinMinItems) ||
      items.size() > static_cast<std::size_t>(kJoinMaxItems)) {
    return std::nullopt;
  }
  bool pictured = false;
  for (const SourceFacts* item : items) {
    if (item == nullptr) return std::nullopt;
    if (item->kind == SourceKind::video || item->kind == SourceKind::image) pictured = true;
  }
  return pictured ? "video" : "audio";
}

// Mute silences only the item's own sound: a muted video with an enabled audio layer still counts
// as having audio.
bool joinedAudio(const SourceFacts& item, const OutputSettings& settings) {
  if (item.audio && !settings.mute) return true;
  if (!settings.layers) return false;
  for (const nlohmann::json& record : *settings.layers) {
    const Layer layer = readLayer(record);
    if (layer.kind == LayerKind::audio && layer.enabled) return true;
  }
  return false;
}

std::int64_t defaultJoinBitrate(int width, int height) {
  // Four bits per pixel: 640 × 360 gives 921,600, while 1920 × 1080 would give 8,294,400 and is
  // held at 3,000,000.
  const double rate = 4.0 * width * height;
  return static_cast<std::int64_t>(std::clamp(rate, 40000.0, 3000000.0));
}

OutputGeometry defaultJoinedFrame(const SourceFacts& item, bool gif, int longestSide) {
  // A side of zero counts as 1, which keeps the divisions below defined.
  const double w = std::max(1, item.width);
  const double h = std::max(1, item.height);
  const double most = longestSide;
  // The tightest limit wins, and 1.0 among them means a source is never enlarged. For a 4000 ×
  // 3000 video with a longest side of 1920 the ratios are 0.48, 0.64 and about 0.418 for the pixel
  // count, giving 1672 × 1254.
  const double scale = std::min({1.0, (gif ? kGifCanvasWidth : most) / w, (gif ? kGifCanvasHeight : most) / h,
                                 std::sqrt(kJoinPixelLimit / (w * h))});
  const int step = gif ? 1 : 2;
  auto side = [&](double length) {
    // Rounding down keeps the result within the limits, to even numbers for video and whole ones
    // for GIF. Very thin sources still get a side of 2.
    return std::max(2, static_cast<int>(std::floor(length * scale / step)) * step);
  };
  return {side(w), side(h), "contain"};
}

OutputGeometry joinedFrameFor(const SourceFacts& reference, const OutputSettings& referenceSettings,
                              const std::string& format, const std::optional<nlohmann::json>& choice,
                              int longestSide) {
  const bool gif = format == "gif";
  // Without a usable choice the frame follows the reference item; both paths end in
  // checkJoinedFrame, so a returned frame has passed the limits.
  if (!choice || !choice->is_object()) {
    const OutputGeometry frame = defaultJoinedFrame(reference, gif, longestSide);
    checkJoinedFrame(frame, gif, longestSide);
    return frame;
  }
  const std::string mode = choice->value("mode", std::string("fit"));
  OutputSettings settings = referenceSettings;
  settings.format = formatFromKey(format).value_or(OutputFormat::mp4);
  settings.resizeMode = (mode == "width" || mode == "height") ? mode : "both";
  // The words differ between the two sides: "fill" in the choice is the "cover" fit, and "stretch"
  // is the "fill" fit. Unknown modes become "contain".
  settings.fit = mode == "fill" ? "cover" : mode == "stretch" ? "fill" : "contain";
  settings.preventUpscale = false;
  auto number = [&](const char* key) -> std::optional<double> {
    const auto found = choice->find(key);
    if (found == choice->end() || !found->is_number()) return std::nullopt;
    return found->get<double>();
  };
  // A missing or non-numeric width goes in as NaN, so it cannot pass for a real size; a missing
  // height simply stays empty.
  settings.width = number("width").value_or(std::nan(""));
  settings.height = number("height");
  const OutputGeometry frame = outputGeometry(reference, settings);
  checkJoinedFrame(frame, gif, longestSide);
  return frame;
}

// Only checks and throws; it never adjusts the frame. GIF sides may be odd, so 3 × 3 is accepted
// there.
void checkJoinedFrame(const OutputGeometry& frame, bool gif, int longestSide) {
  if (gif) {
    if (frame.width < 2 || frame.height < 2 || frame.width > kGifCanvasWidth || frame.height > kGifCanvasHeight) {
      throw Failure("Choose GIF dimensions up to 640 × 960 pixels.");
    }
    return;
  }
  // Sides must be even because 4:2:0 video shares one chroma sample among 2 × 2 pixels. With a
  // longest side of 1920, 1920 × 1092 has 2,096,640 pixels and passes, while 1920 × 1094 has
  // 2,100,480 and is refused.
  auto sideOk = [&](int side) { return side >= 2 && side % 2 == 0 && side <= longestSide; };
  if (!sideOk(frame.width) || !sideOk(frame.height) || static_cast<double>(frame.width) * frame.height > kJoinPixelLimit) {
    throw Failure("Choose even video dimensions up to " + std::to_string(longestSide) + "px and 2 megapixels.");
  }
}

}  // namespace corvelo
