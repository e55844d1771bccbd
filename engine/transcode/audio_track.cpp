/*
 * Carries one audio track from reader to encoder, a step at a time. Each step feeds the decoder
 * and passes the decoded blocks to take(), which places them on a clock of source samples and cuts
 * them to the window. The kept part is converted to planar float, mixed to the output's channel
 * count, resampled if the rates differ, and written to the encoder. The first block fixes the
 * clock, and the first kept sample fixes where the output starts. Once the window's end or the end
 * of input is reached, finish() flushes the resampler and then the encoder.
 */
#include "engine/transcode/audio_track.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "engine/failure.hpp"
#include "engine/transcode/channel_mix.hpp"

namespace corvelo {
namespace {

constexpr int kDamagedBlocksInARow = 64;

}  // namespace

AudioTrack::AudioTrack(std::unique_ptr<TrackReader> reader, CodecContextPtr decoder, AudioWindow window,
                       std::unique_ptr<AudioEncoder> encoder, bool padStart, OutputMuxer& muxer)
    : reader_(std::move(reader)),
      decoder_(std::move(decoder)),
      window_(window),
      encoder_(std::move(encoder)),
      padStart_(padStart),
      muxer_(muxer),
      packet_(makePacket()),
      frame_(makeFrame()),
      floats_(makeFrame()) {}

// The layout is a plain C struct that may own a channel map, so it is not released by a smart
// pointer like the other handles.
AudioTrack::~AudioTrack() { av_channel_layout_uninit(&converterLayout_); }

void AudioTrack::step(const CancelToken& cancel) {
  if (finished_) return;
  const DecoderFeed fed = feedDecoder(*reader_, *decoder_, *packet_, pastEnd_, "Audio decoding failed.");
  if (fed != DecoderFeed::ended) receiveFrames(cancel);
  // Runs after receiveFrames(), so that the last decoded blocks reach the encoder before it is
  // closed.
  if (fed != DecoderFeed::packet) finish();
}

void AudioTrack::receiveFrames(const CancelToken& cancel) {
  int damaged = 0;
  while (!pastEnd_) {
    const int result = avcodec_receive_frame(decoder_.get(), frame_.get());
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
    // The count starts anew with each call: 63 damaged blocks are skipped and the 64th fails the
    // conversion.
    if (result == AVERROR_INVALIDDATA && ++damaged < kDamagedBlocksInARow) continue;
    if (result < 0) throw Failure("Audio decoding failed.");
    throwIfCancelled(cancel);
    take(*frame_);
    av_frame_unref(frame_.get());
  }
}

// Samples are counted from the first block's timestamp on, so that cuts fall
// on exact samples whatever the rounding of later timestamps.
void AudioTrack::take(AVFrame& frame) {
  if (frame.nb_samples <= 0 || frame.sample_rate <= 0) return;
  // Runs for the first usable block only; later blocks are placed by adding up sample counts.
  if (!timed_) {
    sourceRate_ = frame.sample_rate;
    const double origin = reader_->origin();
    const std::int64_t time = frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
    // Converts the timestamp to a sample index: 23 in a time base of 1/1000 at 48000 Hz gives
    // sample 1104. Without a timestamp the block is taken to begin at the track's origin.
    next_ = time != AV_NOPTS_VALUE
                ? std::llround(static_cast<double>(time) * av_q2d(reader_->stream()->time_base) * sourceRate_)
                : std::llround(origin * sourceRate_);
    // The window counts from the origin, while timestamps do not, so the origin is added to both
    // ends.
    startSample_ = std::llround((origin + window_.start) * sourceRate_);
    endSample_ = window_.end ? std::llround((origin + *window_.end) * sourceRate_)
                             : std::numeric_limits<std::int64_t>::max();
    // With equal rates no resampler exists, and deliver() writes straight to the encoder.
    if (sourceRate_ != encoder_->sampleRate()) {
      resampler_ = std::make_unique<LinearResampler>(encoder_->channels(), sourceRate_, encoder_->sampleRate());
    }
    timed_ = true;
  }
  const std::int64_t blockStart = next_;
  const std::int64_t blockEnd = next_ + frame.nb_samples;
  // Advances for dropped blocks too, since the clock depends on every block being counted.
  next_ = blockEnd;
  position_ = static_cast<double>(blockEnd - startSample_) / sourceRate_;
  if (blockStart >= endSample_) {
    pastEnd_ = true;
    return;
  }
  // A block of samples 1000 to 2024 with a window of 1500 to 1800 gives from 1500 and to 1800, so
  // deliver() gets offset 500 and count 300.
  const std::int64_t from = std::max(blockStart, startSample_);
  const std::int64_t to = std::min(blockEnd, endSample_);
  // The block lies wholly before the window.
  if (to <= from) return;
  if (!started_) {
    const std::int64_t late = from - startSample_;
    // Converts to output samples, rounded to the nearest, in integers: 441 samples late at 44100
    // Hz is 480 samples at 48000 Hz.
    const std::int64_t lateOutput = (2 * late * encoder_->sampleRate() + sourceRate_) / (2 * sourceRate_);
    if (padStart_) {
      encoder_->startAt(0);
      encoder_->writeSilence(static_cast<int>(lateOutput));
    } else {
      encoder_->startAt(lateOutput);
    }
    started_ = true;
  }
  toFloatPlanes(frame);
  deliver(static_cast<int>(from - blockStart), static_cast<int>(to - from));
  // Stops decoding at once instead of waiting for a block that begins past the end.
  if (blockEnd >= endSample_) pastEnd_ = true;
}

void AudioTrack::toFloatPlanes(AVFrame& frame) {
  // The converter is built for one format, rate and layout, so a change of any of them in
  // mid-stream needs a new one.
  const bool sameConverter = converter_ && converterFormat_ == frame.format && converterRate_ == frame.sample_rate &&
                             av_channel_layout_compare(&converterLayout_, &frame.ch_layout) == 0;
  if (!sameConverter) {
    SwrContext* converter = nullptr;
    // Rate and layout are the same on both sides. Only the sample format changes, so each input
    // sample yields one output sample and the offsets computed in take() stay valid.
    if (swr_alloc_set_opts2(&converter, &frame.ch_layout, AV_SAMPLE_FMT_FLTP, frame.sample_rate, &frame.ch_layout,
                            static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr) < 0) {
      throw Failure("Audio decoding failed.");
    }
    converter_.reset(converter);
    if (swr_init(converter_.get()) < 0) throw Failure("Audio decoding failed.");
    av_channel_layout_uninit(&converterLayout_);
    av_channel_layout_copy(&converterLayout_, &frame.ch_layout);
    converterFormat_ = frame.format;
    converterRate_ = frame.sample_rate;
    sourceChannels_ = frame.ch_layout.nb_channels;
    // The gains depend on the source's channel count, so they are renewed together with the
    // converter.
    gains_ = channelMixGains(sourceChannels_, encoder_->channels());
  }
  // The buffer is reused while it is long enough and has the same number of channels.
  if (!floats_->buf[0] || floats_->nb_samples < frame.nb_samples ||
      floats_->ch_layout.nb_channels != frame.ch_layout.nb_channels) {
    av_frame_unref(floats_.get());
    floats_->format = AV_SAMPLE_FMT_FLTP;
    floats_->nb_samples = frame.nb_samples;
    floats_->sample_rate = frame.sample_rate;
    if (av_channel_layout_copy(&floats_->ch_layout, &frame.ch_layout) < 0 || av_frame_get_buffer(floats_.get(), 0) < 0) {
      throw std::bad_alloc();
    }
  }
  if (swr_convert(converter_.get(), floats_->extended_data, frame.nb_samples,
                  const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples) < 0) {
    throw Failure("Audio decoding failed.");
  }
}

void AudioTrack::deliver(int from, int count) {
  const int outputChannels = encoder_->channels();
  std::vector<const float*> planes(static_cast<std::size_t>(sourceChannels_));
  for (int s = 0; s < sourceChannels_; ++s) {
    // Skips the samples before the window by moving the plane pointer, without copying.
    planes[static_cast<std::size_t>(s)] = reinterpret_cast<const float*>(floats_->extended_data[s]) + from;
  }
  if (sourceChannels_ != outputChannels) {
    mixed_.resize(static_cast<std::size_t>(outputChannels));
    for (int c = 0; c < outputChannels; ++c) {
      std::vector<float>& out = mixed_[static_cast<std::size_t>(c)];
      out.assign(static_cast<std::size_t>(count), 0.f);
      for (int s = 0; s < sourceChannels_; ++s) {
        // Gains are stored row by row for each output channel: with six source channels, output 1
        // and source 2 use index 8.
        const auto gain = static_cast<float>(gains_[static_cast<std::size_t>(c * sourceChannels_ + s)]);
        if (gain == 0.f) continue;
        const float* in = planes[static_cast<std::size_t>(s)];
        for (int i = 0; i < count; ++i) out[static_cast<std::size_t>(i)] += gain * in[i];
      }
    }
    planes.resize(static_cast<std::size_t>(outputChannels));
    // From here on the planes point into mixed_, so the code below need not know whether mixing
    // took place.
    for (int c = 0; c < outputChannels; ++c) planes[static_cast<std::size_t>(c)] = mixed_[static_cast<std::size_t>(c)].data();
  }
  if (!resampler_) {
    encoder_->write(planes.data(), count);
    return;
  }
  // clear() keeps the capacity, so later blocks can reuse the memory.
  for (auto& channel : resampled_) channel.clear();
  resampler_->push(planes.data(), count, resampled_);
  std::vector<const float*> resampledPlanes;
  for (const auto& channel : resampled_) resampledPlanes.push_back(channel.data());
  encoder_->write(resampledPlanes.data(), static_cast<int>(resampled_.empty() ? 0 : resampled_[0].size()));
}

void AudioTrack::finish() {
  // Collects the samples the resampler still holds; when nothing was kept it was never fed.
  if (resampler_ && started_) {
    for (auto& channel : resampled_) channel.clear();
    resampler_->finish(resampled_);
    std::vector<const float*> planes;
    for (const auto& channel : resampled_) planes.push_back(channel.data());
    encoder_->write(planes.data(), static_cast<int>(resampled_.empty() ? 0 : resampled_[0].size()));
  }
  encoder_->finish();
  finished_ = true;
  // Infinity compares greater than any real time, so a finished track never appears to lag behind
  // another.
  position_ = std::numeric_limits<double>::infinity();
}

}  // namespace corvelo
