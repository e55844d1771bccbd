/*
 * Opens a container from bytes in memory, settles on its first audio track and decodes that track
 * one block at a time. next() asks the decoder for a frame and, when it has none, lets feed() hand
 * it another packet before asking again. The time base and the origin turn stream ticks into
 * seconds from the file's start; seek() applies the same conversion backwards.
 */
#include "engine/mp3/audio_blocks.hpp"

#include "engine/failure.hpp"
#include "engine/probe/container_format.hpp"
#include "engine/transcode/track_reader.hpp"

namespace corvelo {
namespace {

// An unrecognized container leaves the demuxer null, so FFmpeg guesses. The opening failure is
// replaced by the one message this reader uses for its failures.
MemoryInput openInput(std::span<const std::uint8_t> bytes) {
  const auto container = recognizeContainer(bytes);
  const AVInputFormat* demuxer = container ? av_find_input_format(demuxerName(*container)) : nullptr;
  try {
    return MemoryInput(bytes, demuxer);
  } catch (const Failure&) {
    throw Failure(kAudioDecodeFailed);
  }
}

}  // namespace

AudioBlocks::AudioBlocks(std::span<const std::uint8_t> bytes)
    : input_(openInput(bytes)), packet_(makePacket()), frame_(makeFrame()) {
  // Tracks the header already names as not audio are left out of the
  // stream probe, so it does not decode pictures only to skip them.
  for (unsigned i = 0; i < input_->nb_streams; ++i) {
    const AVMediaType type = input_->streams[i]->codecpar->codec_type;
    if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_UNKNOWN) input_->streams[i]->discard = AVDISCARD_ALL;
  }
  if (avformat_find_stream_info(input_.get(), nullptr) < 0) throw Failure(kAudioDecodeFailed);
  for (unsigned i = 0; i < input_->nb_streams; ++i) {
    AVStream* stream = input_->streams[i];
    // The first audio track wins; later audio tracks are discarded along with the rest.
    if (stream_ < 0 && stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      stream_ = static_cast<int>(i);
    } else {
      stream->discard = AVDISCARD_ALL;
    }
  }
  if (stream_ < 0) throw Failure(kAudioDecodeFailed);
  decoder_ = openDecoder(*input_->streams[stream_]);
  if (!decoder_) throw Failure(kAudioDecodeFailed);
  timeBase_ = av_q2d(input_->streams[stream_]->time_base);
  // The container's start time counts microseconds: 1500000 gives an origin of 1.5 s.
  if (input_->start_time != AV_NOPTS_VALUE) origin_ = input_->start_time / static_cast<double>(AV_TIME_BASE);
}

void AudioBlocks::seek(double seconds) {
  // With an origin of 0.5 s and ticks of 1/1000 s, second 2 becomes tick 2500.
  const auto target = static_cast<std::int64_t>((seconds + origin_) / timeBase_);
  if (av_seek_frame(input_.get(), stream_, target, AVSEEK_FLAG_BACKWARD) < 0) return;
  // Frames from the old position must go, and a decoder that has reached its end accepts packets
  // again only after a flush.
  avcodec_flush_buffers(decoder_.get());
  drained_ = false;
  // A first block without a timestamp then counts as starting at the requested time.
  blockEnd_ = seconds;
}

const AVFrame* AudioBlocks::next() {
  for (;;) {
    const int received = avcodec_receive_frame(decoder_.get(), frame_.get());
    if (received >= 0) {
      if (frame_->nb_samples <= 0 || frame_->sample_rate <= 0) continue;
      const std::int64_t stamp = frame_->best_effort_timestamp;
      blockStart_ = stamp != AV_NOPTS_VALUE ? stamp * timeBase_ - origin_ : blockEnd_;
      blockEnd_ = blockStart_ + static_cast<double>(frame_->nb_samples) / frame_->sample_rate;
      return frame_.get();
    }
    if (received == AVERROR_EOF) return nullptr;
    // A damaged block is dropped; decoding goes on with the next packet.
    if (received != AVERROR(EAGAIN) && received != AVERROR_INVALIDDATA) throw Failure(kAudioDecodeFailed);
    if (!feed()) return nullptr;
  }
}

// Hands the decoder its next packet, or the end of the stream once. Answers
// false when there is nothing left to hand.
bool AudioBlocks::feed() {
  if (drained_) return false;
  while (av_read_frame(input_.get(), packet_.get()) >= 0) {
    if (packet_->stream_index != stream_) {
      av_packet_unref(packet_.get());
      continue;
    }
    const int sent = avcodec_send_packet(decoder_.get(), packet_.get());
    av_packet_unref(packet_.get());
    if (sent >= 0 || sent == AVERROR_INVALIDDATA || sent == AVERROR(EAGAIN)) return true;
    throw Failure(kAudioDecodeFailed);
  }
  // The null packet starts draining. Answering true sends next() back to collect the frames the
  // decoder still holds, until it reports the end.
  drained_ = true;
  avcodec_send_packet(decoder_.get(), nullptr);
  return true;
}

}  // namespace corvelo
