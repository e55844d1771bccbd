/*
 * Turns a file's first audio track into one peak per bin. `waveformPeaks` pulls decoded blocks
 * through `nextBlock`, which also looks at the cancel token, and reduces them with `samplePeak`
 * and `sampleValue`. In sampled mode it seeks once for each bin and keeps a single block;
 * otherwise it seeks at most once and sorts each sample of the window into its bin by time. A
 * Failure from the track leaves as the waveform's own sentence.
 */
#include "engine/trim/waveform.hpp"

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/failure.hpp"
#include "engine/mp3/audio_blocks.hpp"
#include "engine/trim/trim_context.hpp"

namespace corvelo {
namespace {

constexpr double kDecoderLeadIn = 0.5;

// One sample as a value from −1 to 1, whatever the decoder's format.
double sampleValue(const AVFrame& frame, int channel, int index) {
  const auto format = static_cast<AVSampleFormat>(frame.format);
  const bool planar = av_sample_fmt_is_planar(format) != 0;
  const std::uint8_t* base = planar ? frame.extended_data[channel] : frame.extended_data[0];
  // Planar audio has one buffer per channel; packed audio interleaves them, so sample 3 of channel
  // 1 in stereo sits at 3 * 2 + 1 = 7.
  const int at = planar ? index : index * frame.ch_layout.nb_channels + channel;
  // The packed equivalent folds each planar format into its packed twin, so one case serves both
  // layouts. A format not listed reads as silence.
  switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8: return (base[at] - 128) / 128.0;
    case AV_SAMPLE_FMT_S16: return reinterpret_cast<const std::int16_t*>(base)[at] / 32768.0;
    case AV_SAMPLE_FMT_S32: return reinterpret_cast<const std::int32_t*>(base)[at] / 2147483648.0;
    case AV_SAMPLE_FMT_S64: return static_cast<double>(reinterpret_cast<const std::int64_t*>(base)[at]) / 9.223372036854775808e18;
    case AV_SAMPLE_FMT_FLT: return reinterpret_cast<const float*>(base)[at];
    case AV_SAMPLE_FMT_DBL: return reinterpret_cast<const double*>(base)[at];
    default: return 0;
  }
}

double samplePeak(const AVFrame& frame, int index) {
  double peak = 0;
  for (int channel = 0; channel < frame.ch_layout.nb_channels; ++channel) {
    peak = std::max(peak, std::fabs(sampleValue(frame, channel, index)));
  }
  // Float formats can hold values beyond ±1, so the cap is what keeps the peaks within 0 to 1.
  return std::min(peak, 1.0);
}

// The file's first audio track, block by block; whatever fails there is the
// waveform's own failure.
std::unique_ptr<AudioBlocks> openTrack(std::span<const std::uint8_t> bytes) {
  try {
    return std::make_unique<AudioBlocks>(bytes);
  } catch (const Failure&) {
    throw Failure(kWaveformUndecodable);
  }
}

const AVFrame* nextBlock(AudioBlocks& track, double& start, const CancelToken& cancel) {
  // Checked outside the `try`, so Cancelled passes through unchanged and is not replaced by the
  // waveform's sentence.
  if (cancel.cancelled()) throw Cancelled("Cancelled");
  try {
    const AVFrame* block = track.next();
    start = track.blockStart();
    return block;
  } catch (const Failure&) {
    throw Failure(kWaveformUndecodable);
  }
}

}  // namespace

std::vector<double> waveformPeaks(std::span<const std::uint8_t> bytes, double from, double to, int bins,
                                  bool sampled, const CancelToken& cancel) {
  std::vector<double> peaks(static_cast<std::size_t>(bins), 0.0);
  // Written as a negation so that NaN bounds land here too; such a window gives zeros without the
  // file being opened.
  if (!(to > from) || bins <= 0) return peaks;
  const std::unique_ptr<AudioBlocks> track = openTrack(bytes);
  const double span = to - from;
  double start = 0;
  if (sampled) {
    // One block per bin: the one that holds the bin's centre.
    for (int bin = 0; bin < bins; ++bin) {
      // Over 0–61 with 128 bins, bin 63 has its centre at about 30.26 and decoding starts at
      // 29.76.
      const double centre = from + (bin + 0.5) * span / bins;
      // A little before the centre: decoders such as MP3's need a few packets
      // before (the bit reservoir, the overlap of the transform) to give the
      // one at the centre in full.
      track->seek(std::max(0.0, centre - kDecoderLeadIn));
      while (const AVFrame* frame = nextBlock(*track, start, cancel)) {
        const double end = start + static_cast<double>(frame->nb_samples) / frame->sample_rate;
        // Blocks of the lead-in are decoded but not measured. If the track ends before the centre,
        // the bin keeps its 0.
        if (end <= centre) continue;
        double peak = 0;
        for (int i = 0; i < frame->nb_samples; ++i) peak = std::max(peak, samplePeak(*frame, i));
        peaks[static_cast<std::size_t>(bin)] = peak;
        break;
      }
    }
    return peaks;
  }
  if (from > 0) track->seek(from);
  while (const AVFrame* frame = nextBlock(*track, start, cancel)) {
    const double rate = frame->sample_rate;
    if (start >= to) break;
    for (int i = 0; i < frame->nb_samples; ++i) {
      const double t = start + i / rate;
      // A seek may land on a block that begins before `from`; its early samples must not count, as
      // they would give a negative bin position.
      if (t < from) continue;
      if (t >= to) break;
      // Over 25–35 with 128 bins, a sample at 30.5 falls in 5.5 / 10 * 128 = 70.4, so bin 70. The
      // `min` catches a time just under `to` that rounds up to `bins`.
      const auto bin = std::min(bins - 1, static_cast<int>((t - from) / span * bins));
      auto& peak = peaks[static_cast<std::size_t>(bin)];
      peak = std::max(peak, samplePeak(*frame, i));
    }
  }
  return peaks;
}

}  // namespace corvelo
