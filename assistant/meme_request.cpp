/*
 * Builds the settings change that turns a clip into a captioned GIF. memePatch checks the clip,
 * its layers and its trim, then works out the new end, width and layer list. applyMemeRequest
 * calls it and decides whether the whole change or only the layers should be applied. The
 * memeCaption mark that captionLayer writes is what lets a later request recognise and replace the
 * captions.
 */
#include "assistant/meme_request.hpp"

#include <algorithm>
#include <cmath>

#include "engine/failure.hpp"
#include "engine/layers/layer.hpp"
#include "engine/item_id.hpp"

namespace corvelo {
namespace {

constexpr double kLongestMemeTrim = 15;  // seconds; longer trims are cut to
constexpr double kShortenedMemeTrim = 6;
constexpr double kMemeWidth = 480;

// An audio layer without an "enabled" key counts as enabled; only an explicit false lets it pass.
bool isEnabledAudio(const nlohmann::json& layer) {
  return layer.value("kind", "") == "audio" && layer.value("enabled", true) != false;
}

// duration is the length of the whole source, not of the trim, so the caption covers whatever part
// is exported.
nlohmann::json captionLayer(bool top, const std::string& text, double duration) {
  return {{"id", newItemId()},
          {"enabled", true},
          {"start", 0},
          {"end", duration},
          {"x", 50},
          {"y", 90},
          {"opacity", 1},
          {"kind", "text"},
          {"name", top ? "Meme top caption" : "Meme bottom caption"},
          {"anchor", top ? "top-center" : "bottom-center"},
          {"padding", 5},
          {"text", text},
          {"size", 9},
          {"color", "#ffffff"},
          {"shadow", true},
          {"outline", true},
          {"memeCaption", true}};
}

std::vector<nlohmann::json> layersOf(const OutputSettings& settings) {
  return settings.layers.value_or(std::vector<nlohmann::json>{});
}

}  // namespace

// Both the kind and the mark are needed, so ordinary text layers are kept when captions are
// replaced.
bool isMemeCaption(const nlohmann::json& layer) {
  return layer.value("kind", "") == "text" && layer.value("memeCaption", false) == true;
}

MemePatch memePatch(const SourceFacts& item, const OutputSettings& settings, const std::vector<std::string>& captions) {
  if (item.kind != SourceKind::video || item.width <= 0 || item.height <= 0 || !(item.duration > 0)) {
    throw Failure("Open an animated GIF or a video to make a GIF meme.");
  }
  const std::vector<nlohmann::json> current = layersOf(settings);
  if (std::any_of(current.begin(), current.end(), isEnabledAudio)) {
    throw Failure("Turn off the audio layers before making a GIF meme. GIFs cannot contain audio.");
  }
  // The trim is fitted to the clip first: on a 20 s clip, -2 to 30 becomes 0 to 20.
  const double s = std::clamp(settings.start, 0.0, item.duration);
  const double e = std::min(item.duration, settings.end);
  if (!(e > s)) throw Failure("Choose a valid trim before making a GIF meme.");
  MemePatch result;
  // A trim of exactly 15 s is kept; one from 3 to 20 lasts 17 s and ends at 9 instead.
  result.shortened = e - s > kLongestMemeTrim;
  const double end = result.shortened ? std::min(e, s + kShortenedMemeTrim) : e;
  // Takes the smallest of 480, the source width and the width that keeps the height within 960:
  // 100 by 1000 gives 96. The lower bound of 2 catches very narrow sources that would round down
  // to less.
  const double width = std::max(
      2.0, std::floor(std::min({kMemeWidth, static_cast<double>(item.width),
                                960.0 * item.width / item.height})));

  std::vector<nlohmann::json> layers;
  // Earlier meme captions go first, so they neither pile up nor count towards the layer maximum.
  std::copy_if(current.begin(), current.end(), std::back_inserter(layers),
               [](const nlohmann::json& layer) { return !isMemeCaption(layer); });
  std::vector<nlohmann::json> added;
  if (!captions.empty()) added.push_back(captionLayer(true, captions.front(), item.duration));
  if (captions.size() >= 2) {
    std::string bottom;
    // The first caption is the top one and all others share one bottom layer, a line each, so at
    // most two layers are added.
    for (std::size_t i = 1; i < captions.size(); ++i) bottom += (i > 1 ? "\n" : "") + captions[i];
    added.push_back(captionLayer(false, bottom, item.duration));
  }
  if (layers.size() + added.size() > kMaxLayers) {
    throw Failure("Remove a layer before adding these meme captions (12 layers maximum).");
  }
  layers.insert(layers.end(), added.begin(), added.end());
  result.patch = {{"format", "gif"}, {"start", s},        {"end", end},          {"width", width},
                  {"resizeMode", "width"}, {"mute", true}, {"gifFps", 10}, {"gifLoop", "forever"},
                  {"layers", layers}};
  return result;
}

MemeRequest applyMemeRequest(const SourceFacts& item, const OutputSettings& settings,
                             const std::vector<std::string>& captions) {
  // This runs for an existing meme too, so the same refusals apply to it.
  MemePatch made = memePatch(item, settings, captions);
  const std::vector<nlohmann::json> current = layersOf(settings);
  const bool existing =
      settings.format == OutputFormat::gif && std::any_of(current.begin(), current.end(), isMemeCaption);
  MemeRequest request;
  if (existing) {
    // Passing on only the layers leaves the trim, width and frame rate of the existing meme as
    // they are.
    request.patch = {{"layers", made.patch["layers"]}};
  } else {
    request.patch = std::move(made.patch);
    request.shortened = made.shortened;
    request.newMeme = true;
  }
  // Counts captions, not layers: three captions fill two layers and still read as 3.
  request.summary = "Animated GIF \u00b7 " + std::to_string(captions.size()) +
                    (captions.size() == 1 ? " caption" : " captions") + " added";
  return request;
}

}  // namespace corvelo
