/*
 * Refuses sources and settings it cannot handle, then runs the accepted ones through a chain:
 * decoded blocks go to the renderer, rendered samples to the encoding worker, and encoded bytes to
 * both the result and a length check. The first decoded block is read ahead of the chain because
 * its rate and channel count help choose the output format. Cancellation is polled between the
 * stages and ends the work with Cancelled.
 */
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
// 32 × 1024 × 1024.
constexpr std::size_t kLargestSource = 33554432;   // bytes
constexpr double kEndTolerance = 0.02;             // seconds past the source's end
constexpr double kLargestPcm = 28800000;           // samples: 300 s × 48000 Hz × 2 channels

void checkCancelled(const CancelToken& cancel) {
  if (cancel.cancelled()) throw Cancelled("Aborted");
}

// The finite test comes first because comparisons with NaN are false and would let it through.
void checkTrim(const SourceFacts& item, const OutputSettings& settings) {
  const double start = settings.start;
  const double end = settings.end;
  if (!std::isfinite(start) || !std::isfinite(end) || start < 0 || end <= start ||
      end > item.duration + kEndTolerance) {
    throw Failure("Choose a valid audio trim range.");
  }
}

// Decodes the source, renders [start, end) and hands it to the encoder
// block by block, reading the encoded bytes back as they come. Answers the
// whole MP3 file once it has decoded to the right length.
Bytes encodeSource(const SourceFacts& item, const OutputSettings& settings, std::span<const std::uint8_t> source,
                   const ProgressCallback& onProgress, const CancelToken& cancel) {
  AudioBlocks blocks(source);
  const AVFrame* block = blocks.next();
  if (!block) throw Failure(kAudioDecodeFailed);

  Mp3Worker::Format format;
  format.channels = mp3Channels(settings, block->ch_layout.nb_channels);
  format.rate = mp3SampleRate(item, settings, block->sample_rate);
  format.bitrate = nearestMp3Bitrate(audioBitrateFor(item, settings));
  checkMp3RateAndBitrate(format.rate, format.bitrate);
  const double seconds = settings.end - settings.start;
  // A partial frame counts as a whole one: 1.00001 s at 44100 Hz is 44100.441 and becomes 44101.
  // The limit is tested while the number is still a double, before the cast.
  const double frames = std::ceil(seconds * format.rate);
  if (frames * format.channels > kLargestPcm) throw Failure("MP3 PCM memory limit exceeded.");
  format.frames = static_cast<std::int64_t>(frames);

  Bytes mp3;
  // Constant bitrate: the size is known to within a few frames.
  mp3.reserve(static_cast<std::size_t>(seconds * format.bitrate * 125) + 16384);
  // Declared before the worker, as `mp3` is, so that both outlive it: the worker's callback refers
  // to them.
  Mp3Decoding check;
  Mp3Worker worker(
      format,
      [&](std::span<const std::uint8_t> bytes) {
        mp3.insert(mp3.end(), bytes.begin(), bytes.end());
        check.add(bytes);
      },
      onProgress, cancel);
  PcmRender render(settings.start, format.channels, format.rate, format.frames, kMp3BlockFrames,
                   [&](PcmBlock samples) { worker.add(std::move(samples)); });
  // Stops when the blocks run out or the renderer answers false, so what follows is not decoded.
  while (block && render.add(*block)) {
    checkCancelled(cancel);
    block = blocks.next();
  }
  // The renderer finishes first because its callback feeds the worker, which must still be taking
  // samples.
  render.finish();
  worker.finish();
  // Checked before the length, so that a cancelled encode reports the cancellation and not a wrong
  // length.
  checkCancelled(cancel);
  checkMp3Length(check.finish(), seconds);
  return mp3;
}

}  // namespace

Mp3Output encodeMp3(const SourceFacts& item, const OutputSettings& settings, std::span<const std::uint8_t> audioSource,
                    const ProgressCallback& onProgress, const CancelToken& cancel) {
  // A token raised beforehand wins over every refusal below, and the refusals come before any
  // decoding.
  checkCancelled(cancel);
  if (!item.audio) throw Failure("This source has no audio track.");
  if (item.duration > kLongestSource || audioSource.size() > kLargestSource) {
    throw Failure("MP3 export currently supports source files up to 5 minutes and 32 MB.");
  }
  if (hasEnabledLayer(settings)) {
    throw Failure("MP3 export does not yet mix added layers. Remove the layers or choose another audio format.");
  }
  checkTrim(item, settings);

  Bytes mp3 = encodeSource(item, settings, audioSource, onProgress, cancel);
  checkCancelled(cancel);
  return {std::make_shared<const Bytes>(std::move(mp3)), "audio/mpeg"};
}

}  // namespace corvelo
