#include "engine/mp3/pcm_render.hpp"

#include <algorithm>
#include <climits>

#include "engine/failure.hpp"
#include "engine/math/round.hpp"
#include "engine/mp3/audio_blocks.hpp"
#include "engine/transcode/channel_mix.hpp"

namespace corvelo {

PcmRender::PcmRender(double start, int channels, int rate, std::int64_t frames)
    : start_(start),
      channels_(channels),
      rate_(rate),
      frames_(frames),
      out_(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames))),
      outPlanes_(static_cast<std::size_t>(channels)) {}

PcmRender::~PcmRender() { av_channel_layout_uninit(&inLayout_); }

bool PcmRender::add(const AVFrame& block) {
  if (written_ >= frames_) return false;
  if (!converter_ || block.format != inFormat_ || block.sample_rate != inRate_ ||
      av_channel_layout_compare(&block.ch_layout, &inLayout_) != 0) {
    prepareConverter(block);
  }
  // Source samples before `start` are not played.
  const std::int64_t first = segmentSamples_;
  segmentSamples_ += block.nb_samples;
  const auto startSample = static_cast<std::int64_t>(roundHalfUp((start_ - segmentStart_) * inRate_));
  const int skip = static_cast<int>(std::clamp<std::int64_t>(startSample - first, 0, block.nb_samples));
  if (skip == block.nb_samples) return true;

  const auto format = static_cast<AVSampleFormat>(block.format);
  const int sampleBytes = av_get_bytes_per_sample(format);
  const bool planar = av_sample_fmt_is_planar(format);
  const int planes = planar ? block.ch_layout.nb_channels : 1;
  const int stride = planar ? sampleBytes : sampleBytes * block.ch_layout.nb_channels;
  inPlanes_.resize(static_cast<std::size_t>(planes));
  for (int p = 0; p < planes; ++p) inPlanes_[static_cast<std::size_t>(p)] = block.extended_data[p] + skip * stride;
  convert(inPlanes_.data(), block.nb_samples - skip);
  return written_ < frames_;
}

std::vector<std::vector<float>> PcmRender::finish() {
  flush();
  return std::move(out_);
}

// A new input format: what the old converter still holds is rendered first,
// and the source clock goes on where the old format stopped.
void PcmRender::prepareConverter(const AVFrame& block) {
  const int sourceChannels = block.ch_layout.nb_channels;
  if (sourceChannels <= 0 || block.sample_rate <= 0) throw Failure(kAudioDecodeFailed);
  flush();
  if (inRate_ > 0) segmentStart_ += static_cast<double>(segmentSamples_) / inRate_;
  segmentSamples_ = 0;

  AVChannelLayout outLayout{};
  av_channel_layout_default(&outLayout, channels_);
  SwrContext* raw = nullptr;
  const int allocated = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_FLTP, rate_,
                                            // Only read; the declaration lacks const in this FFmpeg.
                                            const_cast<AVChannelLayout*>(&block.ch_layout),
                                            static_cast<AVSampleFormat>(block.format), block.sample_rate, 0, nullptr);
  SwrPtr converter(raw);
  av_channel_layout_uninit(&outLayout);
  const std::vector<double> gains = channelMixGains(sourceChannels, channels_);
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

// Converts straight into the output planes; the converter keeps whatever
// does not fit after the last frame.
void PcmRender::convert(const std::uint8_t* const* planes, int count) {
  const int room = static_cast<int>(std::min<std::int64_t>(frames_ - written_, INT_MAX));
  if (room <= 0) return;
  for (int c = 0; c < channels_; ++c) {
    outPlanes_[static_cast<std::size_t>(c)] =
        reinterpret_cast<std::uint8_t*>(out_[static_cast<std::size_t>(c)].data() + written_);
  }
  const int made = swr_convert(converter_.get(), outPlanes_.data(), room,
                                 const_cast<const std::uint8_t**>(planes), count);
  if (made < 0) throw Failure(kAudioDecodeFailed);
  written_ += made;
}

void PcmRender::flush() {
  if (!converter_) return;
  for (;;) {
    const std::int64_t before = written_;
    convert(nullptr, 0);
    if (written_ == before || written_ >= frames_) break;
  }
  converter_.reset();
}

}  // namespace corvelo
