// The joining run: items laid end to end on one timeline, every frame drawn
// on one canvas with the items' own layers and the shared ones, the sound
// mixed alongside, encoded into one output that is read back and checked.
#include "engine/join/join_media.hpp"

#include <algorithm>
#include <cmath>
#include <future>
#include <memory>

#include "engine/color/color_edit.hpp"
#include "engine/failure.hpp"
#include "engine/gif/gif_source.hpp"
#include "engine/join/join_canvas_frames.hpp"
#include "engine/join/join_gif_output.hpp"
#include "engine/join/join_output.hpp"
#include "engine/join/join_sound.hpp"
#include "engine/join/join_timeline.hpp"
#include "engine/join/join_tracks.hpp"
#include "engine/join/join_video_frames.hpp"
#include "engine/layers/layer_checks.hpp"
#include "engine/layers/overlay_painter.hpp"
#include "engine/math/round.hpp"
#include "engine/mp3/encode_mp3.hpp"

namespace corvelo {
namespace {

// Whether the item paints layers of its own on its pictures (as its painter
// would, without decoding their pictures).
bool hasOwnVisualLayers(const JoinItem& item) {
  // The answer is built into a still prepared ahead of its turn, so it has to agree with the
  // !own.empty() test made later when that still is encoded.
  for (const Layer& layer : readLayers(item.settings.layers.value_or(std::vector<nlohmann::json>()))) {
    if (layer.enabled && layer.visual()) return true;
  }
  return false;
}

// Absorbs floating-point error before rounding up: a length that comes out as 75.0000000001 frames
// gives 75, not 76.
constexpr double kSlack = 1e-8;
constexpr double kGifDurationTolerance = 0.02;
constexpr std::size_t kGifFrameOverhead = 2048;

void throwIfCancelled(const CancelToken& signal) {
  if (signal.cancelled()) throw Cancelled("Cancelled");
}

bool enabledAudioLayer(const std::vector<nlohmann::json>& layers) {
  return std::any_of(layers.begin(), layers.end(), [](const nlohmann::json& record) {
    const Layer layer = readLayer(record);
    return layer.enabled && layer.kind == LayerKind::audio;
  });
}

// A missing edit, a missing mode and the mode "none" all count as unedited.
bool colourEdited(const OutputSettings& settings) {
  if (!settings.colorEdit) return false;
  const std::string mode = colorEditFromJson(*settings.colorEdit).mode.value_or("none");
  return mode != "none";
}

// The pointer leads into `items`, so it is good only as long as that vector is.
const SourceFacts* firstOf(const std::vector<JoinItem>& items, bool (*wanted)(const SourceFacts&)) {
  for (const JoinItem& item : items) {
    if (wanted(item.source.facts)) return &item.source.facts;
  }
  return nullptr;
}

// Fits one stage into part of the whole progress: for the range 0 to 0.8, a stage at 0.5 reports
// 0.4. An empty callback is allowed.
ProgressCallback mapped(const ProgressCallback& onProgress, double from, double to) {
  return [onProgress, from, to](double fraction) {
    if (onProgress) onProgress(from + (to - from) * std::clamp(fraction, 0.0, 1.0));
  };
}

// The joined WAV made into an MP3 of the first item's audio settings.
ConversionResult joinToMp3(const std::vector<JoinItem>& items, const ProgressCallback& onProgress,
                           const CancelToken& signal, std::int64_t byteBudget, int longestSide, double imageSeconds,
                           const JoinOptions& options, double length) {
  // Calls joinMedia again with "wav", which cannot come back here because only "mp3" does. The
  // same options go along, so the window and shared layers are already in the WAV.
  const ConversionResult wav = joinMedia(items, "wav", mapped(onProgress, 0, 0.8), signal, byteBudget, longestSide,
                                         imageSeconds, options);
  SourceFacts facts = items.front().source.facts;
  facts.duration = length;
  facts.audio = true;
  facts.audioRate = kJoinSampleRate;
  facts.audioChannels = kJoinChannels;
  OutputSettings settings = items.front().settings;
  // The settings now describe the joined WAV, not the first item. Keeping that item's trim or
  // layers would cut the sound a second time or mix its layers in again.
  settings.format = OutputFormat::mp3;
  settings.start = 0;
  settings.end = length;
  settings.layers = std::vector<nlohmann::json>();
  settings.audioSampleRate = kJoinSampleRate;
  settings.audioChannels = kJoinChannels;
  const Mp3Output mp3 = encodeMp3(facts, settings, *wav.blob, mapped(onProgress, 0.8, 1), signal);
  return {mp3.bytes, mp3.mimeType, static_cast<std::int64_t>(mp3.bytes->size())};
}

}  // namespace

// F is the format, B the byte budget, M the longest side and s the seconds for an image without
// its own duration. Below, S is the joined length, A tells whether there is sound, and r is the
// frame rate. Limits are checked first, then the work splits three ways: MP3 through a joined WAV,
// GIF through JoinGifOutput, and the other formats through JoinOutput.
ConversionResult joinMedia(const std::vector<JoinItem>& items, const std::string& F, const ProgressCallback& onProgress,
                           const CancelToken& signal, std::int64_t B, int M, double s, const JoinOptions& options) {
  throwIfCancelled(signal);
  const bool gif = F == "gif";
  const bool video = isJoinVideo(F);
  const bool visual = gif || video;
  if (!visual && !isJoinAudio(F)) throw Failure("Choose MP4, WebM, GIF, WAV, MP3, M4A or Ogg output.");
  // The empty case needs its own branch because front() is used here, before the item count has
  // been checked.
  const OutputSettings g = options.gif ? *options.gif : items.empty() ? OutputSettings{} : items.front().settings;

  const double rate = gif ? g.gifFps : options.fps.value_or(30);
  // Written as a negation so that NaN fails as well; the floor comparison turns away rates such as
  // 29.97.
  if (!(rate >= 1 && rate <= 30 && rate == std::floor(rate))) {
    throw Failure("Frame rate must be an integer from 1 to 30.");
  }
  const int r = static_cast<int>(rate);
  validateLayers(options.layers);

  std::optional<std::string> kind;
  // A single item skips the minimum of two and counts as "video" even when it is a still.
  if (options.single && items.size() == 1) {
    kind = "video";
  } else {
    std::vector<const SourceFacts*> facts;
    for (const JoinItem& item : items) facts.push_back(&item.source.facts);
    kind = selectionJoinKind(facts);
  }
  if (!kind) throw Failure("Select 2–30 video, audio, or image files.");
  if (visual && *kind == "audio") throw Failure("Select at least one video or image for video output.");

  const JoinTimeline timeline = joinTimeline(items, s, options.window);
  const double S = timeline.length();
  checkJoinLength(S, F, r);

  // GIF output has no sound at all. For the rest, one audible item, one enabled shared audio
  // layer, or the reference flag on an audio format is enough.
  const bool A = !gif && (std::any_of(items.begin(), items.end(),
                                      [](const JoinItem& item) { return joinedAudio(item.source.facts, item.settings); }) ||
                          enabledAudioLayer(options.layers) || (options.reference && isJoinAudio(F)));
  if (!visual && !A) throw Failure("The selection contains no audible tracks.");
  if (F == "mp3") return joinToMp3(items, onProgress, signal, B, M, s, options, S);

  // An explicit frame wins, then the first video, then the first still. Audio outputs keep the 2 ×
  // 2 placeholder, which is why only visual ones are checked.
  OutputGeometry canvas{2, 2, "contain"};
  if (options.frame) {
    canvas = *options.frame;
  } else if (const SourceFacts* first = firstOf(items, [](const SourceFacts& f) { return f.kind == SourceKind::video; })) {
    canvas = defaultJoinedFrame(*first, gif, M);
  } else if (const SourceFacts* still = firstOf(items, isStillImage)) {
    canvas = defaultJoinedFrame(*still, gif, M);
  }
  if (visual) checkJoinedFrame(canvas, gif, M);

  const auto report = [&](double fraction) {
    if (onProgress) onProgress(std::clamp(fraction, 0.0, 1.0));
  };

  // Every segment inside the window is checked before anything is encoded,
  // so a bad item fails the join at once.
  std::vector<std::optional<JoinCut>> cuts;
  for (std::size_t k = 0; k < items.size(); ++k) {
    // `cuts` stays parallel to `items`; an item outside the window keeps an empty entry, which the
    // later loops skip.
    cuts.push_back(cutToWindow(timeline.segments[k], timeline.window));
    if (!cuts.back()) continue;
    const JoinItem& item = items[k];
    const SourceFacts& facts = item.source.facts;
    if (visual && facts.kind == SourceKind::video && colourEdited(item.settings)) {
      throw Failure("Reset color replacement on " + item.source.file.name + " before joining.");
    }
    if (!isStillImage(facts) && !isAnimatedGif(facts)) checkJoinTracks(item);
  }

  const Rgb background = joinBackground(options.background);
  std::optional<OverlayPainter> shared;
  if (visual) shared.emplace(readLayers(options.layers), options.layerFiles.get());
  throwIfCancelled(signal);

  if (gif) {
    // Each item rounds its own frame count up, so the total can exceed the rounded whole by up to
    // one per item. Two items of 0.25 s at 10 fps write 3 + 3 frames, while 0.5 s alone would give
    // 5; the bound here is 7.
    const std::size_t n = static_cast<std::size_t>(std::ceil(S * r - kSlack)) + items.size();
    // Room for 1.5 bytes per pixel plus a fixed share per frame. For 64 × 48 and n = 32 that is
    // 147456 + 65536 + 1024 = 214016 bytes, unless the budget or 30 MB is lower.
    const double sized = std::ceil(static_cast<double>(canvas.width) * canvas.height * n * 1.5) +
                         static_cast<double>(n * kGifFrameOverhead) + 1024;
    const double capacity = std::min({static_cast<double>(B), 30'000'000.0, sized});
    JoinGifOutput output(canvas.width, canvas.height, g, options.transparent, static_cast<std::size_t>(capacity));
    Canvas frame(canvas.width, canvas.height);
    for (std::size_t k = 0; k < items.size(); ++k) {
      if (!cuts[k]) continue;
      const JoinCut& cut = *cuts[k];
      const JoinItem& item = items[k];
      const double L = cut.length();
      OverlayPainter own(readLayers(item.settings.layers.value_or(std::vector<nlohmann::json>())),
                         item.source.layerFiles.get());
      JoinCanvasFrames pictures(item, canvas, background, options.transparent);
      const int count = std::max(1, static_cast<int>(std::ceil(L * r - kSlack)));
      for (int i = 0; i < count; ++i) {
        throwIfCancelled(signal);
        const double tau = static_cast<double>(i) / r;
        const double d = std::min(1.0 / r, L - tau);
        // Rounds the frame's two edges, not its length, so errors don't add up. At 30 fps the
        // edges 0, 3.33, 6.67 and 10 become 0, 3, 7 and 10, giving delays of 3, 4 and 3.
        const int delay = static_cast<int>(roundHalfUp((cut.offset + tau + d) * 100) - roundHalfUp((cut.offset + tau) * 100));
        // Both edges fell on the same hundredth. Dropping the frame loses no time, since the next
        // one starts from that same rounded edge.
        if (delay <= 0) continue;
        const double t = cut.sourceStart + tau;
        // Later draws lie on top: picture, own layers, shared layers. Own layers run on the item's
        // source time, shared ones on the joined timeline less layerOrigin.
        pictures.draw(frame, t);
        own.draw(frame, t);
        shared->draw(frame, cut.start + tau - options.layerOrigin);
        output.add(frame, delay);
        report((cut.offset + tau) / S);
      }
      report((cut.end - timeline.window.start) / S);
    }
    throwIfCancelled(signal);
    auto bytes = std::make_shared<Bytes>(output.finish());
    const GifSource check(SharedBytes(bytes), true);
    if (std::abs(check.duration() - S) > kGifDurationTolerance) {
      throw Failure("Joined GIF did not pass the duration check.");
    }
    return {bytes, "image/gif", static_cast<std::int64_t>(bytes->size())};
  }

  // Video and audio containers.
  std::optional<std::int64_t> bitrate;
  if (video) bitrate = joinVideoBitrate(options, canvas, B, S, A);
  JoinOutput output(F, canvas, r, bitrate, A);
  output.start(S);
  std::optional<JoinSoundTrack> sound;
  if (A) sound.emplace(output.audio());
  // A still's picture (decoded, scaled and converted once for its segment)
  // is made on a thread of its own while the segment before it is encoded,
  // so the encoder's threads are not left waiting for the decoder.
  auto picturesFor = [&](std::size_t k, bool painted) {
    return std::make_unique<JoinVideoFrames>(items[k], canvas, background, cuts[k]->sourceStart, painted);
  };
  // A future from std::async waits for its thread when destroyed. Being declared after picturesFor
  // and the data it refers to, it is destroyed before them, so a throw further down cannot leave
  // the thread with dangling references.
  std::future<std::unique_ptr<JoinVideoFrames>> nextStill;
  std::size_t nextStillIndex = items.size();
  // Looks only at the next item inside the window. If that is not a still, nothing is prepared and
  // it is opened when its turn comes.
  auto prepareStillAfter = [&](std::size_t k) {
    for (std::size_t next = k + 1; next < items.size(); ++next) {
      if (!cuts[next]) continue;
      if (!isStillImage(items[next].source.facts)) return;
      const bool painted = hasOwnVisualLayers(items[next]) || !shared->empty();
      nextStillIndex = next;
      nextStill = std::async(std::launch::async, picturesFor, next, painted);
      return;
    }
  };
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (!cuts[k]) continue;
    const JoinCut& cut = *cuts[k];
    const JoinItem& item = items[k];
    const double L = cut.length();
    if (sound) sound->begin(mixJoinSegment(item, cut, options, signal), cut.offset + L);
    if (video) {
      OverlayPainter own(readLayers(item.settings.layers.value_or(std::vector<nlohmann::json>())),
                         item.source.layerFiles.get());
      const bool painted = !own.empty() || !shared->empty();
      // get() waits for the prepared still and rethrows what its thread threw. It has to run
      // before prepareStillAfter(k), which overwrites both the future and its index.
      std::unique_ptr<JoinVideoFrames> prepared =
          nextStillIndex == k ? nextStill.get() : picturesFor(k, painted);
      JoinVideoFrames& pictures = *prepared;
      prepareStillAfter(k);
      const int count = std::max(1, static_cast<int>(std::ceil(L * r - kSlack)));
      for (int i = 0; i < count; ++i) {
        throwIfCancelled(signal);
        const double tau = static_cast<double>(i) / r;
        // The last frame lasts only as long as the cut: 1.02 s at 30 fps gives 31 frames, the last
        // one starting at 1.0 and lasting 0.02 s.
        const double d = std::min(1.0 / r, L - tau);
        const double t = cut.sourceStart + tau;
        AVFrame& frame = pictures.frameAt(t, signal);
        if (painted) {
          own.draw(frame, t, pictures.matrix());
          shared->draw(frame, cut.start + tau - options.layerOrigin, pictures.matrix());
        }
        // Sound is brought up to the end of this frame before the picture is added, so the two
        // streams advance together.
        if (sound) sound->until(cut.offset + tau + 1.0 / r);
        output.addFrame(frame, cut.offset + tau, d);
        report((cut.offset + tau) / S);
      }
    }
    if (sound) sound->finishSegment();
    // After the last segment this comes to 1. For audio outputs it is the only progress reported
    // in this loop.
    report((cut.end - timeline.window.start) / S);
  }
  throwIfCancelled(signal);
  return output.finish(B, S, signal);
}

}  // namespace corvelo
