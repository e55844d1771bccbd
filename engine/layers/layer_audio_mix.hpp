#pragma once
// The sound of a layered export: the selection's own audio and every enabled
// audio layer added into one float buffer at the output's rate and channel
// count, each layer with its gain, a "replace" layer silencing the source's
// own sound while it plays, clamped to −1…1 at the end.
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

// The output's rate and channel count as the mix makes them.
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
