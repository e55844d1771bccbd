/*
 * Turns decoded audio frames into blocks of float planes with libswresample, cut to an exact start
 * and length. Each incoming frame is trimmed at the start time, converted into the staging planes
 * and copied from there into the current block, which is delivered once full. A change of input
 * format drains the old converter before a new one is built. The count of frames written is shared
 * by all steps and never passes the requested total. Finishing comes last and pads with silence.
 */
#include "engine/mp3/pcm_render.hpp"

#include <algorithm>
#include <climits>
#include <utility>

#include "engine/failure.hpp"
#include "engine/math/round.hpp"
#include "engine/mp3/audio_blocks.hpp"
#include "engine/transcode/channel_mix.hpp"

namespace corvelo {

// The block size is raised to at least 1, because with 0 the copy loop in keep would never
// advance.
PcmRender::PcmRender(double start, int channels, int rate, std::int64_t frames, std::int64_t blockFrames,
                     std::function<void(PcmBlock)> deliver)
    : start_(start),
      channels_(channels),
      rate_(rate),
      frames_(frames),
      blockFrames_(std::max<std::int64_t>(1, blockFrames)),
      deliver_(std::move(deliver)),
      staging_(static_cast<std::size_t>(channels)),
      outPlanes_(static_cast<std::size_t>(channels)) {}

PcmRender::~PcmRender() { av_channel_layout_uninit(&inLayout_); }

bool PcmRender::add(const AVFrame& block) {
  if (written_ >= frames_) return false;
  // The converter is also missing at the first frame and after a flush.
  if (!converter_ || block.format != inFormat_ || block.sample_rate != inRate_ ||
      av_channel_layout_compare(&block.ch_layout, &inLayout_) != 0) {
    prepareConverter(block);
  }
  // Source samples before `start` are not played.
  const std::int64_t first = segmentSamples_;
  segmentSamples_ += block.nb_samples;
  // The start is counted in samples of the current input format. With a start of 0.5 s at 1000 Hz
  // it is sample 500: a first block of 333 is skipped whole, and the next loses 167. In a later
  // segment that begins after the start, the result is negative and the clamp makes it 0.
  const auto startSample = static_cast<std::int64_t>(roundHalfUp((start_ - segmentStart_) * inRate_));
  const int skip = static_cast<int>(std::clamp<std::int64_t>(startSample - first, 0, block.nb_samples));
  if (skip == block.nb_samples) return true;

  const auto format = static_cast<AVSampleFormat>(block.format);
  const int sampleBytes = av_get_bytes_per_sample(format);
  const bool planar = av_sample_fmt_is_planar(format);
  const int planes = planar ? block.ch_layout.nb_channels : 1;
  // Packed samples interleave the channels, so one step in 16-bit stereo is 4 bytes, against 2
  // when planar.
  const int stride = planar ? sampleBytes : sampleBytes * block.ch_layout.nb_channels;
  inPlanes_.resize(static_cast<std::size_t>(planes));
  for (int p = 0; p < planes; ++p) inPlanes_[static_cast<std::size_t>(p)] = block.extended_data[p] + skip * stride;
  convert(inPlanes_.data(), block.nb_samples - skip);
  return written_ < frames_;
}

void PcmRender::finish() {
  flush();
  // Where the source ended early, silence up to the length asked for.
  while (written_ < frames_) {
    const int count = static_cast<int>(std::min<std::int64_t>(frames_ - written_, blockFrames_));
    for (auto& channel : staging_) channel.assign(static_cast<std::size_t>(count), 0.0f);
    keep(count);
  }
}

// A new input format: what the old converter still holds is rendered first,
// and the source clock goes on where the old format stopped.
void PcmRender::prepareConverter(const AVFrame& block) {
  const int sourceChannels = block.ch_layout.nb_channels;
  if (sourceChannels <= 0 || block.sample_rate <= 0) throw Failure(kAudioDecodeFailed);
  // This must come before the converter and the input rate are replaced, or the tail of the old
  // format would be lost.
  flush();
  // Skipped samples count too, as this is source time: 4000 samples at 8000 Hz move the clock on
  // by 0.5 s.
  if (inRate_ > 0) segmentStart_ += static_cast<double>(segmentSamples_) / inRate_;
  segmentSamples_ = 0;

  AVChannelLayout outLayout{};
  av_channel_layout_default(&outLayout, channels_);
  SwrContext* raw = nullptr;
  const int allocated = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_FLTP, rate_,
                                            // Only read; the declaration lacks const in this FFmpeg.
                                            const_cast<AVChannelLayout*>(&block.ch_layout),
                                            static_cast<AVSampleFormat>(block.format), block.sample_rate, 0, nullptr);
  // Ownership is taken before any check, so the throws below free the converter.
  SwrPtr converter(raw);
  av_channel_layout_uninit(&outLayout);
  const std::vector<double> gains = channelMixGains(sourceChannels, channels_);
  // The mixing matrix has to be set before swr_init, which otherwise builds its own.
  if (allocated < 0 || swr_set_matrix(converter.get(), gains.data(), sourceChannels) < 0 ||
      swr_init(converter.get()) < 0) {
    throw Failure(kAudioDecodeFailed);
  }
  converter_ = std::move(converter);
  av_channel_layout_uninit(&inLayout_);
  if (av_channel_layout_copy(&inLayout_, &block.ch_layout) < 0) throw std::bad_alloc();
  inFormat_ = block.format;
  inRate_ = block.sample_rate;
}

int PcmRender::convert(const std::uint8_t* const* planes, int count) {
  if (written_ >= frames_) return 0;
  // An upper bound that includes samples still buffered from earlier calls.
  const int bound = swr_get_out_samples(converter_.get(), count);
  if (bound < 0) throw Failure(kAudioDecodeFailed);
  for (int c = 0; c < channels_; ++c) {
    auto& channel = staging_[static_cast<std::size_t>(c)];
    // The planes only grow, and do so before their address is taken, since a resize can move the
    // data.
    if (channel.size() < static_cast<std::size_t>(bound)) channel.resize(static_cast<std::size_t>(bound));
    outPlanes_[static_cast<std::size_t>(c)] = reinterpret_cast<std::uint8_t*>(channel.data());
  }
  const int made = swr_convert(converter_.get(), outPlanes_.data(), bound, const_cast<const std::uint8_t**>(planes), count);
  if (made < 0) throw Failure(kAudioDecodeFailed);
  // Output past the requested length is dropped here.
  const int kept = static_cast<int>(std::min<std::int64_t>(made, frames_ - written_));
  keep(kept);
  return kept;
}

// Callers must not pass more than the frames still wanted. With blocks of 100 and 60 already in
// the block, a count of 130 first takes 40, delivers, then puts 90 into a new block.
void PcmRender::keep(int count) {
  int from = 0;
  while (from < count) {
    if (block_.empty()) {
      // The last block is sized to what remains, so it also counts as full and is delivered
      // without a separate step.
      blockSize_ = static_cast<std::size_t>(std::min(blockFrames_, frames_ - written_));
      block_.assign(static_cast<std::size_t>(channels_), {});
      for (auto& channel : block_) channel.reserve(blockSize_);
    }
    const std::size_t room = blockSize_ - block_.front().size();
    const int taken = static_cast<int>(std::min<std::size_t>(room, static_cast<std::size_t>(count - from)));
    for (int c = 0; c < channels_; ++c) {
      const float* source = staging_[static_cast<std::size_t>(c)].data() + from;
      auto& channel = block_[static_cast<std::size_t>(c)];
      channel.insert(channel.end(), source, source + taken);
    }
    from += taken;
    written_ += taken;
    // The exchange leaves the block empty, which makes the next round start a new one.
    if (block_.front().size() == blockSize_) deliver_(std::exchange(block_, {}));
  }
}

void PcmRender::flush() {
  if (!converter_) return;
  // Null input drains the resampler; the loop ends when nothing more comes out or the render is
  // full.
  while (convert(nullptr, 0) > 0) {
  }
  converter_.reset();
}

}  // namespace corvelo
