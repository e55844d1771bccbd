#include "engine/layers/layer_audio_mix.hpp"

#include <algorithm>
#include <cmath>

#include "engine/failure.hpp"
#include "engine/layers/float_samples.hpp"
#include "engine/layers/layer_files.hpp"
#include "engine/mp3/audio_blocks.hpp"
#include "engine/probe/media_inspection.hpp"
#include "engine/transcode/output_check.hpp"

namespace corvelo {
namespace {

constexpr const char* kOneTrackText = "Audio layers require exactly one decodable audio track.";

// One source to add: a span of its file's timeline laid onto the output.
struct MixSource {
  std::span<const std::uint8_t> bytes;
  double readFrom = 0;  // source seconds
  double readTo = 0;
  double shift = 0;     // timeline time = source time + shift
  double gain = 1;
  double activeFrom = -INFINITY;  // timeline window the source may sound in
  double activeTo = INFINITY;
  bool ownAudio = false;  // silenced inside the replace windows; its track was checked with the item
};

struct Window {
  double from, to;
};

void checkOneStereoTrack(std::span<const std::uint8_t> bytes) {
  MediaInspection inspection;
  try {
    inspection = inspectMedia(bytes);
  } catch (const Failure&) {
    throw Failure(kOneTrackText);
  }
  const TrackInfo* audio = nullptr;
  int count = 0;
  for (const TrackInfo& track : inspection.tracks) {
    if (track.type == "audio") ++count, audio = &track;
  }
  if (count != 1 || !audio->decodable) throw Failure(kOneTrackText);
  if (audio->channels.value_or(0) > 2) {
    throw Failure("Surround audio mixing is not implemented; use mono or stereo sources.");
  }
}

void throwIfCancelled(const CancelToken& signal) {
  if (signal.cancelled()) throw Cancelled("Cancelled");
}

bool replaced(const std::vector<Window>& replaceWindows, double tau) {
  for (const Window& window : replaceWindows) {
    if (window.from <= tau && tau < window.to) return true;
  }
  return false;
}

void addSource(const MixSource& source, double a, MixedAudio& mix, const std::vector<Window>& replaceWindows,
               const CancelToken& signal) {
  if (!(source.readTo > source.readFrom)) return;
  if (!source.ownAudio) checkOneStereoTrack(source.bytes);
  std::optional<AudioBlocks> blocks;
  try {
    blocks.emplace(source.bytes);
  } catch (const Failure&) {
    throw Failure(kOneTrackText);
  }
  blocks->seek(source.readFrom);
  const double R = mix.rate;
  const auto frameCount = static_cast<std::int64_t>(mix.frames());
  std::vector<std::vector<float>> samples;
  while (true) {
    throwIfCancelled(signal);
    const AVFrame* block = blocks->next();
    if (!block) break;
    const double blockTime = blocks->blockStart();
    if (blockTime >= source.readTo) break;
    const double blockRate = block->sample_rate;
    const double blockLength = block->nb_samples / blockRate;
    if (blockTime + blockLength <= source.readFrom) continue;
    blockToFloatPlanes(*block, samples);
    const int blockChannels = static_cast<int>(samples.size());
    if (blockChannels == 0) continue;
    const double S = blockTime + source.shift;
    const auto first = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::ceil((S - a) * R)));
    const auto last = std::min(frameCount, static_cast<std::int64_t>(std::ceil((S + blockLength - a) * R)));
    for (std::int64_t P = first; P < last; ++P) {
      const double tau = a + static_cast<double>(P) / R;
      if (tau < source.activeFrom || tau >= source.activeTo) continue;
      if (source.ownAudio && !replaceWindows.empty() && replaced(replaceWindows, tau)) continue;
      const auto index = static_cast<std::int64_t>(std::floor((tau - S) * blockRate));
      if (index < 0 || index >= block->nb_samples) continue;
      for (int c = 0; c < mix.channels; ++c) {
        const float value = mix.channels == 1 && blockChannels == 2
                                ? (samples[0][index] + samples[1][index]) / 2
                                : samples[std::min(c, blockChannels - 1)][index];
        mix.planes[c][P] += static_cast<float>(value * source.gain);
      }
    }
  }
}

}  // namespace

int layerMixRate(const SourceFacts& facts, const OutputSettings& settings) {
  if (settings.format == OutputFormat::webm || settings.format == OutputFormat::ogg) return 48000;
  if (settings.audioSampleRate) return static_cast<int>(*settings.audioSampleRate);
  return facts.audioRate.value_or(48000);
}

int layerMixChannels(const SourceFacts& facts, const OutputSettings& settings) {
  if (settings.audioChannels) return static_cast<int>(*settings.audioChannels);
  return facts.audioChannels.value_or(2);
}

MixedAudio mixLayerAudio(const ConversionSource& item, const OutputSettings& settings,
                         const std::vector<Layer>& layers, const CancelToken& signal, double longest) {
  const double a = settings.start;
  const double L = settings.end - settings.start;
  if (L > longest) {
    throw Failure("Audio layer exports currently support selections up to " + shortestDecimal(std::round(longest)) +
                  " seconds.");
  }
  MixedAudio mix;
  mix.rate = layerMixRate(item.facts, settings);
  mix.channels = layerMixChannels(item.facts, settings);
  const auto frames = static_cast<std::size_t>(std::ceil(std::max(0.0, L) * mix.rate));
  mix.planes.assign(static_cast<std::size_t>(mix.channels), std::vector<float>(frames, 0.0f));

  std::vector<MixSource> sources;
  std::vector<Window> replaceWindows;
  if (item.facts.audio && !settings.mute) {
    if (item.facts.audioChannels.value_or(0) > 2) {
      throw Failure("Surround audio mixing is not implemented; use mono or stereo sources.");
    }
    MixSource own;
    own.bytes = item.file.view();
    own.readFrom = a;
    own.readTo = settings.end;
    own.ownAudio = true;
    sources.push_back(own);
  }
  for (const Layer& layer : layers) {
    if (!layer.enabled || layer.kind != LayerKind::audio) continue;
    if (layer.mode == "replace") replaceWindows.push_back({layer.start, layer.end});
    MixSource added;
    added.bytes = layerFileOf(layer, item.layerFiles.get()).view();
    added.readFrom = layer.offset + std::max(0.0, a - layer.start);
    added.readTo = layer.offset + std::min(layer.end, settings.end) - layer.start;
    added.shift = layer.start - layer.offset;
    added.gain = layer.gain;
    added.activeFrom = layer.start;
    added.activeTo = layer.end;
    sources.push_back(added);
  }
  for (const MixSource& source : sources) addSource(source, a, mix, replaceWindows, signal);
  for (auto& plane : mix.planes) {
    for (float& sample : plane) sample = std::clamp(sample, -1.0f, 1.0f);
  }
  return mix;
}

}  // namespace corvelo
