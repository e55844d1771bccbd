#pragma once
// The peaks of a file's sound over a window: the largest absolute sample
// value of all channels in each of `bins` equal parts of [from, to].
#include <cstdint>
#include <span>
#include <vector>

#include "engine/transcode/cancel_token.hpp"

namespace corvelo {

// Decodes every sample of the window, or with `sampled` only the audio
// packet at each bin's centre. Fails with the waveform's sentence when the
// file has no audio track that can be decoded; throws Cancelled once
// `cancel` is raised (checked between packets).
std::vector<double> waveformPeaks(std::span<const std::uint8_t> bytes, double from, double to, int bins,
                                  bool sampled, const CancelToken& cancel);

}  // namespace corvelo
