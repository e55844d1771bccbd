/*
 * Mixes an item's own sound and its enabled audio layers into float planes at one rate and channel
 * count. The LayerMixer constructor lists the sources, opens them and seeks them to where reading
 * starts; mix then pulls blocks through nextBlock, adds them with addBlock and clamps the sum.
 * Readers only move forward and drop finished blocks, so stretches must be asked for in ascending
 * order. mixLayerAudio does the whole length in one call.
 */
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
  // A span owns nothing, so the file's bytes must stay alive for as long as they are read through
  // it.
  std::span<const std::uint8_t> bytes;
  double readFrom = 0;  // source seconds
  double readTo = 0;
  double shift = 0;     // timeline time = source time + shift
  double gain = 1;
  double activeFrom = -INFINITY;  // timeline window the source may sound in
  double activeTo = INFINITY;
  bool ownAudio = false;  // silenced inside the replace windows; its track was checked with the item
};


void throwIfMixCancelled(const CancelToken& signal) {
  if (signal.cancelled()) throw Cancelled("Cancelled");
}

// Windows are half-open: one from 2 to 5 silences the sound at 2 and lets it back at exactly 5.
// They may overlap, as the first hit decides.
bool replaced(const std::vector<std::pair<double, double>>& replaceWindows, double tau) {
  for (const auto& [from, to] : replaceWindows) {
    if (from <= tau && tau < to) return true;
  }
  return false;
}

}  // namespace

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
  // The count is tested first, so audio is not null when it is read.
  if (count != 1 || !audio->decodable) throw Failure(kOneTrackText);
  // An unknown channel count reads as 0 and passes.
  if (audio->channels.value_or(0) > 2) {
    throw Failure("Surround audio mixing is not implemented; use mono or stereo sources.");
  }
}

// One source being read: its blocks in order, and the block it is in.
struct LayerMixer::Reader {
  MixSource source;
  std::optional<AudioBlocks> blocks;
  std::vector<std::vector<float>> samples;  // the current block, one plane per channel
  double start = 0;     // the current block's start on the timeline (seconds)
  double rate = 0;
  int length = 0;       // frames in the current block; 0 when none is held
  std::int64_t last = 0;  // the output frame after the last one the block reaches
  bool ended = false;
};

// Defined here, where Reader is a complete type, because readers_ owns its readers through
// unique_ptr.
LayerMixer::~LayerMixer() = default;

// Takes the source's next block that overlaps what it reads; false at its end.
bool LayerMixer::nextBlock(Reader& reader, const CancelToken& signal) {
  const MixSource& source = reader.source;
  while (!reader.ended) {
    throwIfMixCancelled(signal);
    const AVFrame* block = reader.blocks->next();
    const double blockTime = block ? reader.blocks->blockStart() : 0;
    // Blocks are taken to come in time order, so the first one starting at or after readTo ends
    // the source.
    if (!block || blockTime >= source.readTo) break;
    const double blockLength = block->nb_samples / static_cast<double>(block->sample_rate);
    // Reading may begin with blocks that lie wholly before the wanted span; these are passed over
    // without being converted.
    if (blockTime + blockLength <= source.readFrom) continue;
    blockToFloatPlanes(*block, reader.samples);
    if (reader.samples.empty()) continue;
    reader.start = blockTime + source.shift;
    reader.rate = block->sample_rate;
    reader.length = block->nb_samples;
    // Rounding up gives the first output frame at or after the block's end. A block ending 0.5003
    // s after a_ at 48000 gives 24014.4, so last is 24015 and frame 24014 is the final one it can
    // fill.
    reader.last = std::min(static_cast<std::int64_t>(frames_),
                           static_cast<std::int64_t>(std::ceil((reader.start + blockLength - a_) * rate_)));
    return true;
  }
  reader.ended = true;
  reader.length = 0;
  return false;
}

// Adds the held block's frames that fall in [from, to).
void LayerMixer::addBlock(const Reader& reader, std::int64_t from, std::int64_t to,
                          std::vector<std::vector<float>>& planes) const {
  const MixSource& source = reader.source;
  const double S = reader.start;
  // Rounded up like last, so a block starting between two output frames begins with the later one.
  const auto first = std::max({from, std::int64_t{0}, static_cast<std::int64_t>(std::ceil((S - a_) * rate_))});
  const std::int64_t last = std::min(to, reader.last);
  const int blockChannels = static_cast<int>(reader.samples.size());
  for (std::int64_t P = first; P < last; ++P) {
    const double tau = a_ + static_cast<double>(P) / rate_;
    if (tau < source.activeFrom || tau >= source.activeTo) continue;
    if (source.ownAudio && !replaceWindows_.empty() && replaced(replaceWindows_, tau)) continue;
    // Takes the source sample at or before tau, without interpolation. For a 44100 block in a
    // 48000 mix, a point 100 output frames after S is 100 / 48000 * 44100 = 91.875, so sample 91
    // is used.
    const auto index = static_cast<std::int64_t>(std::floor((tau - S) * reader.rate));
    // Rounding in the times can put the index just outside the block at its edges; such a frame is
    // left out, which keeps the reads below in bounds.
    if (index < 0 || index >= reader.length) continue;
    for (int c = 0; c < channels_; ++c) {
      // Stereo into mono takes the average of both channels. Otherwise an output channel the block
      // lacks repeats the block's last one, so a mono source sounds on both sides of a stereo mix.
      const float value = channels_ == 1 && blockChannels == 2
                              ? (reader.samples[0][index] + reader.samples[1][index]) / 2
                              : reader.samples[std::min(c, blockChannels - 1)][index];
      planes[c][P - from] += static_cast<float>(value * source.gain);
    }
  }
}

int layerMixRate(const SourceFacts& facts, const OutputSettings& settings) {
  // The format is tested before the setting, so a chosen 44100 has no effect for WebM or Ogg.
  if (settings.format == OutputFormat::webm || settings.format == OutputFormat::ogg) return 48000;
  if (settings.audioSampleRate) return static_cast<int>(*settings.audioSampleRate);
  return facts.audioRate.value_or(48000);
}

int layerMixChannels(const SourceFacts& facts, const OutputSettings& settings) {
  if (settings.audioChannels) return static_cast<int>(*settings.audioChannels);
  return facts.audioChannels.value_or(2);
}

LayerMixer::LayerMixer(const ConversionSource& item, const OutputSettings& settings, const std::vector<Layer>& layers,
                       double longest)
    : a_(settings.start), rate_(layerMixRate(item.facts, settings)), channels_(layerMixChannels(item.facts, settings)) {
  const double L = settings.end - settings.start;
  if (L > longest) {
    throw Failure("Audio layer exports currently support selections up to " + shortestDecimal(std::round(longest)) +
                  " seconds.");
  }
  // Rounding up keeps a partial last frame: 1.00001 s at 48000 is 48000.48 and gives 48001 frames.
  // A negative length gives none.
  frames_ = static_cast<std::size_t>(std::ceil(std::max(0.0, L) * rate_));

  std::vector<MixSource> sources;
  if (item.facts.audio && !settings.mute) {
    if (item.facts.audioChannels.value_or(0) > 2) {
      throw Failure("Surround audio mixing is not implemented; use mono or stereo sources.");
    }
    MixSource own;
    own.bytes = item.file.view();
    own.readFrom = a_;
    own.readTo = settings.end;
    own.ownAudio = true;
    sources.push_back(own);
  }
  for (const Layer& layer : layers) {
    if (!layer.enabled || layer.kind != LayerKind::audio) continue;
    // A replace layer silences only the item's own sound; other layers sounding in the same window
    // are still mixed with it.
    if (layer.mode == "replace") replaceWindows_.emplace_back(layer.start, layer.end);
    MixSource added;
    added.bytes = layerFileOf(layer, item.layerFiles.get()).view();
    // For a layer at 10 with offset 3 and a selection from 12, reading starts at 3 + 2 = 5 in the
    // file. The shift is 10 - 3 = 7, which puts that point back at 12 on the timeline.
    added.readFrom = layer.offset + std::max(0.0, a_ - layer.start);
    added.readTo = layer.offset + std::min(layer.end, settings.end) - layer.start;
    added.shift = layer.start - layer.offset;
    added.gain = layer.gain;
    added.activeFrom = layer.start;
    added.activeTo = layer.end;
    sources.push_back(added);
  }
  // Every source is checked and opened here, so a file that cannot sound
  // fails before anything is written.
  for (const MixSource& source : sources) {
    // A layer lying wholly outside the selection ends up with readTo at or below readFrom and is
    // skipped before its file is checked or opened. The negated comparison also skips a NaN bound.
    if (!(source.readTo > source.readFrom)) continue;
    if (!source.ownAudio) checkOneStereoTrack(source.bytes);
    auto reader = std::make_unique<Reader>();
    reader->source = source;
    try {
      reader->blocks.emplace(source.bytes);
    } catch (const Failure&) {
      throw Failure(kOneTrackText);
    }
    reader->blocks->seek(source.readFrom);
    readers_.push_back(std::move(reader));
  }
}

void LayerMixer::mix(std::size_t from, std::size_t count, std::vector<std::vector<float>>& planes,
                     const CancelToken& signal) {
  throwIfMixCancelled(signal);
  // A stretch reaching past the end gives shorter planes, and one starting there or later gives
  // empty ones. The test on from also keeps the unsigned subtraction from wrapping.
  count = from < frames_ ? std::min(count, frames_ - from) : 0;
  planes.resize(static_cast<std::size_t>(channels_));
  for (auto& plane : planes) plane.assign(count, 0.0f);
  const auto begin = static_cast<std::int64_t>(from), end = static_cast<std::int64_t>(from + count);
  for (const auto& reader : readers_) {
    // A block reaching past this stretch is kept for the next one.
    while (reader->length > 0 || nextBlock(*reader, signal)) {
      addBlock(*reader, begin, end, planes);
      // If the stretch ends at 1000 and the block reaches 1200, the block stays held and the next
      // call adds frames 1000 to 1199 from it. Dropping it here would lose them.
      if (reader->last > end) break;
      // Length 0 marks the block as spent, which makes the loop condition fetch the next one.
      reader->length = 0;
    }
  }
  for (auto& plane : planes) {
    // Clamping waits until all sources are summed: 0.8 + 0.7 - 0.6 gives 0.9 untouched, while
    // clamping after each source would give 0.4.
    for (float& sample : plane) sample = std::clamp(sample, -1.0f, 1.0f);
  }
}

MixedAudio mixLayerAudio(const ConversionSource& item, const OutputSettings& settings,
                         const std::vector<Layer>& layers, const CancelToken& signal, double longest) {
  LayerMixer mixer(item, settings, layers, longest);
  MixedAudio mix;
  mix.rate = mixer.rate();
  mix.channels = mixer.channels();
  mixer.mix(0, mixer.frames(), mix.planes, signal);
  return mix;
}

}  // namespace corvelo
