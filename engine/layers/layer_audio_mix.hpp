#pragma once
// The sound of a layered export: the selection's own audio and every enabled
// audio layer added into one float buffer at the output's rate and channel
// count, each layer with its gain, a "replace" layer silencing the source's
// own sound while it plays, clamped to −1…1 at the end.
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "engine/dispatch/conversion.hpp"
#include "engine/layers/layer.hpp"
#include "engine/settings/output_settings.hpp"
#include "engine/transcode/cancel_token.hpp"

namespace corvelo {

struct MixedAudio {
  int rate = 48000;
  int channels = 2;
  std::vector<std::vector<float>> planes;  // one per channel, all of the same length
  std::size_t frames() const { return planes.empty() ? 0 : planes.front().size(); }
};

// The mix made a stretch at a time, so an export never holds the whole
// sound. Sources are read in order; stretches must follow one another.
class LayerMixer {
 public:
  // Checks and opens every source; fails as mixLayerAudio does.
  LayerMixer(const ConversionSource& item, const OutputSettings& settings, const std::vector<Layer>& layers,
             double longest);
  ~LayerMixer();
  LayerMixer(const LayerMixer&) = delete;
  LayerMixer& operator=(const LayerMixer&) = delete;

  int rate() const { return rate_; }
  int channels() const { return channels_; }
  std::size_t frames() const { return frames_; }
  // Mixes output frames [from, from + count) (cut at the end) into
  // `planes`, one per channel, clamped to −1…1.
  void mix(std::size_t from, std::size_t count, std::vector<std::vector<float>>& planes, const CancelToken& signal);

 private:
  struct Reader;
  bool nextBlock(Reader& reader, const CancelToken& signal);
  void addBlock(const Reader& reader, std::int64_t from, std::int64_t to,
                std::vector<std::vector<float>>& planes) const;

  double a_ = 0;  // the selection's start, seconds
  int rate_ = 48000;
  int channels_ = 2;
  std::size_t frames_ = 0;
  std::vector<std::pair<double, double>> replaceWindows_;  // timeline seconds
  std::vector<std::unique_ptr<Reader>> readers_;
};

// The output's rate and channel count as the mix makes them.
// Refuses a file an audio layer cannot mix: it must hold exactly one
// decodable audio track, of at most two channels.
void checkOneStereoTrack(std::span<const std::uint8_t> bytes);

int layerMixRate(const SourceFacts& facts, const OutputSettings& settings);
int layerMixChannels(const SourceFacts& facts, const OutputSettings& settings);

// The item's own sound is its probed track (`audio`, `audioChannels`); the
// caller has made sure the item holds at most one. Fails with "Audio layer
// exports currently support selections up to
// {longest} seconds.", "Audio layers require exactly one decodable audio
// track.", "Surround audio mixing is not implemented; use mono or stereo
// sources." or Cancelled("Cancelled") between decoded blocks.
MixedAudio mixLayerAudio(const ConversionSource& item, const OutputSettings& settings,
                         const std::vector<Layer>& layers, const CancelToken& signal, double longest = 60);

}  // namespace corvelo
