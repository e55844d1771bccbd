// The GIF slideshow of still images: each image drawn once at the slideshow
// size, with its layers, and shown for its own duration.
#include <cmath>

#include "engine/color/color_edit.hpp"
#include "engine/failure.hpp"
#include "engine/image/output_frame.hpp"
#include "engine/join/join_gif_output.hpp"
#include "engine/join/join_media.hpp"
#include "engine/layers/layer.hpp"
#include "engine/math/round.hpp"

namespace corvelo {
namespace {

// NaN, infinities and fractions are refused: for 1 to 30, 24 passes and 24.5 does not.
bool isWholeBetween(double value, double lowest, double highest) {
  return std::isfinite(value) && value == std::floor(value) && value >= lowest && value <= highest;
}

// A missing layer list counts as empty, and an audio layer that is switched off does not count.
bool hasAudioLayer(const OutputSettings& settings) {
  for (const nlohmann::json& record : settings.layers.value_or(std::vector<nlohmann::json>())) {
    const Layer layer = readLayer(record);
    if (layer.enabled && layer.kind == LayerKind::audio) return true;
  }
  return false;
}

}  // namespace

// Every setting is checked before the output is created, so a refused request costs no drawing.
// The images are then rendered and added one at a time, with the cancel token read after each.
SlideshowResult combineImages(const std::vector<JoinItem>& items, const SlideshowOptions& options,
                              const ProgressCallback& onProgress, const CancelToken& signal) {
  const bool allStill = std::all_of(items.begin(), items.end(),
                                    [](const JoinItem& item) { return isStillImage(item.source.facts); });
  if (items.size() < static_cast<std::size_t>(kJoinMinItems) || items.size() > static_cast<std::size_t>(kJoinMaxItems) ||
      !allStill) {
    throw Failure("Choose 2–30 still images.");
  }
  std::vector<double> durations;
  double total = 0;
  for (const JoinItem& item : items) {
    // An image's own duration wins over the common one, so the range is checked on the value
    // really used. The negated test also refuses NaN.
    const double seconds = item.source.facts.sequenceSeconds.value_or(options.seconds);
    if (!(seconds >= 0.1 && seconds <= 10)) throw Failure("Use 0.1–10 seconds per image, up to 60 seconds total.");
    durations.push_back(seconds);
    total += seconds;
  }
  // 30 images of 2 seconds make exactly 60 and pass; at 3 seconds they make 90 and are refused.
  if (total > 60) throw Failure("Use 0.1–10 seconds per image, up to 60 seconds total.");
  const int W = options.width;
  const int H = options.height;
  // 1920 × 1080 is exactly 2,073,600 and passes here. The tighter GIF limit comes further down, so
  // 1000 × 800 gets past this check and is refused there with its own message.
  if (W < 2 || H < 2 || W > kJoinLongestSide || H > kJoinLongestSide || static_cast<double>(W) * H > 2'073'600) {
    throw Failure("Choose dimensions up to 1920px and 2 megapixels.");
  }
  const bool fitKnown = options.fit == "contain" || options.fit == "cover" || options.fit == "fill";
  const std::optional<Rgb> background = readSixDigitColor(options.background);
  if (!isWholeBetween(options.fps, 1, 30) || !(options.quality >= 1 && options.quality <= 100) || !fitKnown ||
      !background || options.format != "gif") {
    throw Failure("Choose valid slideshow settings.");
  }
  for (const JoinItem& item : items) {
    if (hasAudioLayer(item.settings)) throw Failure("Image slideshows do not currently include audio layers.");
  }
  if (W > 640 || H > 960) throw Failure("GIF slideshows are limited to 640 × 960 pixels.");
  const double count = static_cast<double>(items.size());
  // Ten images of 640 × 960 give 9,216,000 + 20,480 + 1,024 = 9,237,504 bytes, below the ceiling
  // of 30,000,000.
  const double capacity = std::min(30'000'000.0, std::ceil(W * static_cast<double>(H) * count * 1.5) + count * 2048 + 1024);
  if (options.repeat && !isWholeBetween(*options.repeat, 1, 100)) throw Failure("GIF repeat count must be 1–100.");

  OutputSettings gif;
  gif.gifColors = options.colors;
  gif.gifDither = options.dither;
  // A repeat count takes precedence over the loop switch.
  gif.gifLoop = options.repeat ? "repeat" : options.loop ? "forever" : "once";
  gif.gifRepeat = options.repeat.value_or(1);
  JoinGifOutput output(W, H, gif, options.transparent, static_cast<std::size_t>(capacity));

  for (std::size_t k = 0; k < items.size(); ++k) {
    const JoinItem& item = items[k];
    // A copy, so the item keeps its own settings while size, fit and format are replaced by the
    // slideshow's. Upscaling is allowed because small images must reach the slide size too.
    OutputSettings settings = item.settings;
    settings.format = OutputFormat::png;
    settings.resizeMode = "both";
    settings.width = W;
    settings.height = H;
    settings.fit = options.fit;
    settings.outputBackground.reset();
    settings.preventUpscale = false;
    const RenderItem render{item.source.facts, item.source.file, nullptr, item.source.layerFiles.get()};
    Canvas slide = renderOutputFrame(render, settings, 0);
    // The background goes in behind the finished slide, so it shows only where the slide is
    // transparent.
    if (!options.transparent) slide.fillUnder(*background);
    // GIF delays count hundredths of a second: 2.5 seconds become 250.
    output.add(slide, std::max(1, static_cast<int>(roundHalfUp(durations[k] * 100))));
    if (signal.cancelled()) throw Cancelled("Cancelled");
    // Reaches 1 after the last image, before the file is finished below.
    if (onProgress) onProgress(static_cast<double>(k + 1) / count);
  }
  auto bytes = std::make_shared<Bytes>(output.finish());
  SlideshowResult result;
  result.output = {bytes, "image/gif", static_cast<std::int64_t>(bytes->size())};
  result.duration = total;
  return result;
}

}  // namespace corvelo
