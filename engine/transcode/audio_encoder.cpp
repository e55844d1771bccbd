/*
 * Turns planar float samples into encoded packets. write() puts samples into a queue,
 * encodeFrames() takes them out one encoder frame at a time, converts them to the encoder's sample
 * format and stamps them, and drain() hands each finished packet to the callback. The time stamp
 * counts samples and advances by the length of each frame, so a start other than 0 must be set
 * before the first write. finish() comes last, as it sends the short remainder and ends the
 * stream.
 */
#include "engine/transcode/audio_encoder.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "engine/failure.hpp"

namespace corvelo {
namespace {

// PCM takes any block length; this one keeps the per-frame cost small.
constexpr int kPcmFrameSize = 4096;

// Formats not named here fall through to 16-bit PCM.
const char* encoderNameFor(const std::string& format) {
  if (format == "mp4" || format == "m4a") return "aac";
  if (format == "webm" || format == "ogg") return "libopus";
  return "pcm_s16le";
}

bool supportsFormat(const AVCodec& codec, AVSampleFormat format) {
  // A codec without a list does not state its formats, so the format is accepted here and
  // avcodec_open2 has the final word.
  if (!codec.sample_fmts) return true;
  for (const AVSampleFormat* it = codec.sample_fmts; *it != AV_SAMPLE_FMT_NONE; ++it) {
    if (*it == format) return true;
  }
  return false;
}

// The codec's own layout for that many channels, else the usual one.
AVChannelLayout layoutFor(const AVCodec& codec, int channels) {
  AVChannelLayout layout{};
  if (codec.ch_layouts) {
    // The list ends with an entry of zero channels.
    for (const AVChannelLayout* it = codec.ch_layouts; it->nb_channels != 0; ++it) {
      if (it->nb_channels == channels) {
        av_channel_layout_copy(&layout, it);
        return layout;
      }
    }
  }
  av_channel_layout_default(&layout, channels);
  return layout;
}

// Drops whatever the frame held first, because av_frame_get_buffer expects a frame without
// buffers. It sizes the new ones from the format, sample count and layout, so these are set before
// the call.
void allocate(AVFrame& frame, AVSampleFormat format, const AVChannelLayout& layout, int rate, int samples) {
  av_frame_unref(&frame);
  frame.format = format;
  frame.sample_rate = rate;
  frame.nb_samples = samples;
  if (av_channel_layout_copy(&frame.ch_layout, &layout) < 0 || av_frame_get_buffer(&frame, 0) < 0) {
    throw std::bad_alloc();
  }
}

}  // namespace

AudioEncoder::AudioEncoder(CodecContextPtr encoder, PacketOut out)
    : encoder_(std::move(encoder)), out_(std::move(out)), planar_(makeFrame()), frame_(makeFrame()), packet_(makePacket()) {
  // PCM encoders report a frame size of 0, meaning that they accept any length.
  frameSize_ = encoder_->frame_size > 0 ? encoder_->frame_size : kPcmFrameSize;
  // The size is only a starting capacity; av_audio_fifo_write enlarges the queue when needed.
  fifo_.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, encoder_->ch_layout.nb_channels, frameSize_ * 4));
  if (!fifo_) throw std::bad_alloc();
}

std::unique_ptr<AudioEncoder> AudioEncoder::open(const std::string& format, int sampleRate, int channels,
                                                 std::optional<double> bitrate, bool globalHeader, PacketOut out) {
  const AVCodec* codec = avcodec_find_encoder_by_name(encoderNameFor(format));
  if (!codec || channels < 1) return nullptr;
  CodecContextPtr encoder(avcodec_alloc_context3(codec));
  if (!encoder) throw std::bad_alloc();
  AVSampleFormat sampleFormat = AV_SAMPLE_FMT_S16;
  if (codec->id == AV_CODEC_ID_AAC) {
    sampleFormat = AV_SAMPLE_FMT_FLTP;
    encoder->profile = FF_PROFILE_AAC_LOW;
  } else if (codec->id == AV_CODEC_ID_OPUS) {
    // Float is preferred because it spares the rounding to 16 bits.
    sampleFormat = supportsFormat(*codec, AV_SAMPLE_FMT_FLT) ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16;
  }
  encoder->sample_fmt = sampleFormat;
  encoder->sample_rate = sampleRate;
  encoder->ch_layout = layoutFor(*codec, channels);
  // One tick is one sample, which lets nextPts_ be used as the time stamp directly.
  encoder->time_base = AVRational{1, sampleRate};
  encoder->thread_count = 0;
  // PCM's bit rate follows from its sample rate and channel count, so a requested one is ignored.
  if (bitrate && codec->id != AV_CODEC_ID_PCM_S16LE) encoder->bit_rate = static_cast<std::int64_t>(*bitrate);
  // Puts the codec's setup data in the context's extradata instead of in the packets; it has to be
  // set before the encoder is opened.
  if (globalHeader) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(encoder.get(), codec, nullptr) < 0) return nullptr;
  return std::unique_ptr<AudioEncoder>(new AudioEncoder(std::move(encoder), std::move(out)));
}

void AudioEncoder::write(const float* const* planes, int count) {
  // A long stretch goes in a few frames at a time, so the queue stays small
  // instead of holding a copy of all of it.
  const int slice = 16 * frameSize_;
  // With a frame size of 1024 a slice is 16384 samples, so 40000 samples go in as 16384, 16384 and
  // 7232. No slice exceeds the limit, so the call below never splits again.
  if (count > slice) {
    std::vector<const float*> at(static_cast<std::size_t>(encoder_->ch_layout.nb_channels));
    for (int done = 0; done < count; done += slice) {
      for (std::size_t c = 0; c < at.size(); ++c) at[c] = planes[c] + done;
      write(at.data(), std::min(slice, count - done));
    }
    return;
  }
  if (count <= 0) return;
  // The queue only reads the samples; its interface is not const-correct.
  auto** data = reinterpret_cast<void**>(const_cast<float**>(planes));
  if (av_audio_fifo_write(fifo_.get(), data, count) < count) throw std::bad_alloc();
  // Encodes only whole frames; a shorter rest waits in the queue for the next write or for
  // finish().
  encodeFrames(false);
}

void AudioEncoder::writeSilence(int count) {
  const int channels = encoder_->ch_layout.nb_channels;
  // One block of zeros serves all channels, since every plane pointer refers to it.
  const std::vector<float> zeros(static_cast<std::size_t>(std::min(count, frameSize_)), 0.f);
  const std::vector<const float*> planes(static_cast<std::size_t>(channels), zeros.data());
  while (count > 0) {
    const int block = std::min(count, frameSize_);
    write(planes.data(), block);
    count -= block;
  }
}

void AudioEncoder::encodeFrames(bool partialLast) {
  const int channels = encoder_->ch_layout.nb_channels;
  const auto format = static_cast<AVSampleFormat>(encoder_->sample_fmt);
  // With `partialLast` the loop runs until the queue is empty, so the final frame may be shorter
  // than frameSize_. Without it fewer than frameSize_ samples remain.
  while (av_audio_fifo_size(fifo_.get()) >= frameSize_ || (partialLast && av_audio_fifo_size(fifo_.get()) > 0)) {
    const int count = std::min(frameSize_, av_audio_fifo_size(fifo_.get()));
    // An encoder may still hold the previous frame; it then gets new buffers.
    if (!frame_->buf[0] || frame_->nb_samples != count || !av_frame_is_writable(frame_.get())) {
      allocate(*frame_, format, encoder_->ch_layout, encoder_->sample_rate, count);
    }
    // Planar float matches the queue's own layout, so the samples go straight into the frame.
    // Other formats pass through planar_ and are interleaved from there.
    if (format == AV_SAMPLE_FMT_FLTP) {
      av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame_->data), count);
    } else {
      if (!planar_->buf[0] || planar_->nb_samples < count) {
        // Allocated at full frame length, so that a later, longer block fits without a new
        // allocation.
        allocate(*planar_, AV_SAMPLE_FMT_FLTP, encoder_->ch_layout, encoder_->sample_rate, frameSize_);
      }
      av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(planar_->extended_data), count);
      const auto* const* planes = reinterpret_cast<const float* const*>(planar_->extended_data);
      if (format == AV_SAMPLE_FMT_FLT) {
        auto* out = reinterpret_cast<float*>(frame_->data[0]);
        for (int i = 0; i < count; ++i) {
          for (int c = 0; c < channels; ++c) *out++ = planes[c][i];
        }
      } else {
        auto* out = reinterpret_cast<std::int16_t*>(frame_->data[0]);
        for (int i = 0; i < count; ++i) {
          for (int c = 0; c < channels; ++c) {
            // Full scale 1.0 becomes 32768, one more than 16 bits can hold, and is clamped to
            // 32767; -1.0 gives exactly -32768.
            const long value = std::lrintf(planes[c][i] * 32768.0f);
            *out++ = static_cast<std::int16_t>(std::clamp<long>(value, -32768, 32767));
          }
        }
      }
    }
    frame_->pts = nextPts_;
    nextPts_ += count;
    if (avcodec_send_frame(encoder_.get(), frame_.get()) < 0) throw Failure("Audio encoding failed.");
    drain();
  }
}

void AudioEncoder::finish() {
  encodeFrames(true);
  // A null frame marks the end of input, after which the encoder releases the packets it was still
  // holding back.
  if (avcodec_send_frame(encoder_.get(), nullptr) < 0) throw Failure("Audio encoding failed.");
  drain();
}

void AudioEncoder::drain() {
  while (true) {
    const int result = avcodec_receive_packet(encoder_.get(), packet_.get());
    // EAGAIN means that the encoder wants more input, and EOF that it is fully drained; neither is
    // a failure.
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
    if (result < 0) throw Failure("Audio encoding failed.");
    // The packet is emptied right after the callback returns, so a receiver that keeps the data
    // needs its own reference.
    out_(*packet_);
    av_packet_unref(packet_.get());
  }
}

}  // namespace corvelo
