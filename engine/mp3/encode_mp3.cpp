#include "engine/mp3/encode_mp3.hpp"

#include <cmath>

#include "engine/failure.hpp"
#include "engine/mp3/audio_blocks.hpp"
#include "engine/mp3/mp3_check.hpp"
#include "engine/mp3/mp3_choices.hpp"
#include "engine/mp3/pcm_render.hpp"
#include "engine/settings/bitrate_targets.hpp"
#include "engine/workers/mp3_worker.hpp"

namespace corvelo {
namespace {

constexpr double kLongestSource = 300;             // seconds
constexpr std::size_t kLargestSource = 33554432;   // bytes
constexpr double kEndTolerance = 0.02;             // seconds past the source's end
constexpr double kLargestPcm = 28800000;           // samples: 300 s × 48000 Hz × 2 channels

void checkCancelled(const CancelToken& cancel) {
  if (cancel.cancelled()) throw Cancelled("Aborted");
}

void checkTrim(const SourceFacts& item, const OutputSettings& settings) {
  const double start = settings.start;
  const double end = settings.end;
  if (!std::isfinite(start) || !std::isfinite(end) || start < 0 || end <= start ||
      end > item.duration + kEndTolerance) {
    throw Failure("Choose a valid audio trim range.");
  }
}

// Decodes the source and renders [start, end) as the encoder's input.
Mp3WorkerRequest renderSource(const SourceFacts& item, const OutputSettings& settings,
                              std::span<const std::uint8_t> source, const CancelToken& cancel) {
  AudioBlocks blocks(source);
  const AVFrame* block = blocks.next();
  if (!block) throw Failure(kAudioDecodeFailed);

  Mp3WorkerRequest request;
  const int channels = mp3Channels(settings, block->ch_layout.nb_channels);
  request.rate = mp3SampleRate(item, settings, block->sample_rate);
  request.bitrate = nearestMp3Bitrate(audioBitrateFor(item, settings));
  checkMp3RateAndBitrate(request.rate, request.bitrate);
  const double frames = std::ceil((settings.end - settings.start) * request.rate);
  if (frames * channels > kLargestPcm) throw Failure("MP3 PCM memory limit exceeded.");

  PcmRender render(settings.start, channels, request.rate, static_cast<std::int64_t>(frames));
  while (block && render.add(*block)) {
    checkCancelled(cancel);
    block = blocks.next();
  }
  request.channels = render.finish();
  return request;
}

}  // namespace

Mp3Output encodeMp3(const SourceFacts& item, const OutputSettings& settings, std::span<const std::uint8_t> audioSource,
                    const ProgressCallback& onProgress, const CancelToken& cancel) {
  checkCancelled(cancel);
  if (!item.audio) throw Failure("This source has no audio track.");
  if (item.duration > kLongestSource || audioSource.size() > kLargestSource) {
    throw Failure("MP3 export currently supports source files up to 5 minutes and 32 MB.");
  }
  if (hasEnabledLayer(settings)) {
    throw Failure("MP3 export does not yet mix added layers. Remove the layers or choose another audio format.");
  }
  checkTrim(item, settings);

  Mp3WorkerRequest request = renderSource(item, settings, audioSource, cancel);
  checkCancelled(cancel);
  Bytes mp3 = runMp3Worker(std::move(request), onProgress, cancel);
  checkCancelled(cancel);
  checkEncodedMp3(mp3, settings.end - settings.start);
  checkCancelled(cancel);
  return {std::make_shared<const Bytes>(std::move(mp3)), "audio/mpeg"};
}

}  // namespace corvelo
