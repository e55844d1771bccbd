/*
 * Works out an output size by arithmetic from the source's facts and the chosen settings, without
 * encoding. The trim is checked first, so the formulas below it receive a finite, positive length
 * in seconds. The format then picks one of three formulas: a narrow range for PCM, a single figure
 * for compressed audio, or a wide range for video. An empty result means that no figure can be
 * given.
 */
#include "engine/estimate/calculated_estimate.hpp"

#include <cmath>

#include "engine/failure.hpp"
#include "engine/frames/image_sequence_plan.hpp"
#include "engine/math/round.hpp"
#include "engine/settings/bitrate_targets.hpp"

namespace corvelo {
namespace {

constexpr double kWavHeaderBytes = 44;
constexpr double kWavOverheadBytes = 1024;  // header plus room for extra chunks
constexpr double kAudioContainerBytes = 1024;
constexpr double kVideoLowFactor = 0.65;
constexpr double kVideoHighFactor = 1.35;
constexpr double kVideoLowOverhead = 1024;
constexpr double kVideoHighOverhead = 4096;

// A chosen rate or channel count overrides the source's, yet both source values must be known even
// when both are overridden.
std::optional<SizeEstimate> wavEstimate(const SourceFacts& item, const OutputSettings& settings, double seconds) {
  if (!item.audioRate || !item.audioChannels) return std::nullopt;
  const double rate = settings.audioSampleRate.value_or(*item.audioRate);
  const double channels = settings.audioChannels.value_or(*item.audioChannels);
  // Two bytes per sample. Rounding up happens per channel, before multiplying, so a partial sample
  // adds one whole sample to every channel.
  const double pcmBytes = std::ceil(seconds * rate) * channels * 2;
  return SizeEstimate{pcmBytes + kWavHeaderBytes, pcmBytes + kWavOverheadBytes, kWavMethod};
}

std::optional<SizeEstimate> videoEstimate(const SourceFacts& item, const OutputSettings& settings, double seconds) {
  double videoBitrate = 0;
  try {
    videoBitrate = static_cast<double>(videoBitrateFor(item, settings));
  } catch (const Failure&) {
    // A refused bitrate becomes an empty estimate here, so the failure does not reach the caller.
    return std::nullopt;
  }
  const double audioBitrate = item.audio && !settings.mute ? audioBitrateFor(item, settings) : 0;
  const double bytes = seconds * (videoBitrate + audioBitrate) / 8;
  // The fixed overheads widen the band most noticeably for short clips: 1,000,000 bytes of streams
  // give 651,024 to 1,354,096.
  return SizeEstimate{roundHalfUp(kVideoLowFactor * bytes + kVideoLowOverhead),
                      roundHalfUp(kVideoHighFactor * bytes + kVideoHighOverhead), kVideoBitrateMethod};
}

}  // namespace

std::optional<SizeEstimate> calculatedEstimate(const SourceFacts& item, const OutputSettings& settings) {
  const double start = settings.start;
  const double end = settings.end;
  // The finite checks are needed because every comparison with NaN is false, so a NaN start or end
  // would pass the range tests.
  if (!std::isfinite(start) || !std::isfinite(end) || start < 0 || end <= start ||
      end > item.duration + kTrimEndTolerance) {
    return std::nullopt;
  }
  const double seconds = end - start;
  switch (settings.format) {
    case OutputFormat::wav:
      return wavEstimate(item, settings, seconds);
    case OutputFormat::m4a:
    case OutputFormat::ogg:
    case OutputFormat::mp3:
      return singleEstimate(roundHalfUp(seconds * audioBitrateFor(item, settings) / 8 + kAudioContainerBytes),
                           kAudioBitrateMethod);
    case OutputFormat::mp4:
    case OutputFormat::webm:
      return videoEstimate(item, settings, seconds);
    default:
      return std::nullopt;
  }
}

}  // namespace corvelo
