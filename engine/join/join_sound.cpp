/*
 * Mixes the sound of each cut segment and feeds it to the audio encoder by output sample position.
 * For each segment begin() takes the mix, until() writes it in stretches up to growing output
 * times, and finishSegment() writes what is left. The count of written samples carries over from
 * one segment to the next, which keeps sound aligned with output time.
 */
#include "engine/join/join_sound.hpp"

#include <algorithm>
#include <cmath>

#include "engine/layers/layer_files.hpp"
#include "engine/layers/retime_layers.hpp"

namespace corvelo {
namespace {

// Positions are rounded from absolute output times, so rounding doesn't add up over many segments.
std::int64_t sampleAt(double seconds) { return std::llround(seconds * kJoinSampleRate); }

std::vector<nlohmann::json> audioLayersOf(const std::vector<nlohmann::json>& layers) {
  std::vector<nlohmann::json> audio;
  for (const nlohmann::json& layer : layers) {
    if (readLayer(layer).kind == LayerKind::audio) audio.push_back(layer);
  }
  return audio;
}

}  // namespace

MixedAudio mixJoinSegment(const JoinItem& item, const JoinCut& cut, const JoinOptions& options,
                          const CancelToken& signal) {
  std::vector<nlohmann::json> layers = item.settings.layers.value_or(std::vector<nlohmann::json>());
  // Shared layers are timed from layerOrigin on the joined timeline; subtracting it gives the
  // cut's start in their own time, which is then matched to the item time sourceStart.
  const std::vector<nlohmann::json> shared = retimeLayers(audioLayersOf(options.layers), cut.start - options.layerOrigin,
                                                          cut.sourceStart, cut.length(), false);
  layers.insert(layers.end(), shared.begin(), shared.end());

  OutputSettings settings = item.settings;
  settings.start = cut.sourceStart;
  settings.end = cut.sourceStart + cut.length();
  settings.audioSampleRate = kJoinSampleRate;
  settings.audioChannels = kJoinChannels;
  settings.layers = layers;
  // This is asked with the shared layers already merged into the settings. The empty mix returned
  // here becomes silence in until().
  if (!joinedAudio(item.source.facts, settings)) return {};

  // The shared layers' files join the item's own for this mix.
  ConversionSource source = item.source;
  if (!shared.empty() && options.layerFiles) {
    // The files go into a fresh copy so the item's own set stays unchanged for other uses.
    auto files = std::make_shared<LayerFiles>(item.source.layerFiles ? *item.source.layerFiles : LayerFiles{});
    for (const auto& [id, file] : options.layerFiles->byId) files->byId.emplace(id, file);
    source.layerFiles = std::move(files);
  }
  // A still image has no sound of its own; only its layers can sound.
  if (isStillImage(source.facts)) source.facts.audio = false;
  return mixLayerAudio(source, settings, readLayers(layers), signal, kJoinAudioSeconds);
}

void JoinSoundTrack::begin(MixedAudio mix, double end) {
  // The end is never placed before what is already written, so a segment too short for one sample
  // becomes empty rather than negative.
  mix_ = std::move(mix);
  segmentFirst_ = written_;
  segmentEnd_ = std::max(written_, sampleAt(end));
}

void JoinSoundTrack::until(double seconds) {
  const std::int64_t target = std::min(segmentEnd_, sampleAt(seconds));
  if (target <= written_) return;
  const auto from = static_cast<std::size_t>(written_ - segmentFirst_);
  // The mix may be shorter than the segment or empty. The comparison comes first because the
  // subtraction is unsigned and would wrap.
  const std::size_t available = mix_.frames() > from ? mix_.frames() - from : 0;
  const auto wanted = static_cast<std::size_t>(target - written_);
  const std::size_t taken = std::min(available, wanted);
  if (taken > 0) {
    const float* planes[kJoinChannels] = {mix_.planes[0].data() + from, mix_.planes[1].data() + from};
    encoder_.write(planes, static_cast<int>(taken));
  }
  // If 48,000 samples are wanted and the mix has 47,000 left, the last 1,000 are silence.
  if (wanted > taken) encoder_.writeSilence(static_cast<int>(wanted - taken));
  written_ = target;
}

void JoinSoundTrack::finishSegment() {
  // The extra second outweighs any rounding in the conversion to seconds; until() clamps the
  // target to segmentEnd_.
  until(static_cast<double>(segmentEnd_) / kJoinSampleRate + 1);
  mix_ = {};
}

}  // namespace corvelo
