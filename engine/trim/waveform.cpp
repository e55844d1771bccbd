#include "engine/trim/waveform.hpp"

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cmath>

#include "engine/failure.hpp"
#include "engine/media/ffmpeg_handles.hpp"
#include "engine/media/memory_io.hpp"
#include "engine/probe/container_format.hpp"
#include "engine/trim/trim_context.hpp"

namespace corvelo {
namespace {

constexpr double kDecoderLeadIn = 0.5;

// One sample as a value from −1 to 1, whatever the decoder's format.
double sampleValue(const AVFrame& frame, int channel, int index) {
  const auto format = static_cast<AVSampleFormat>(frame.format);
  const bool planar = av_sample_fmt_is_planar(format) != 0;
  const std::uint8_t* base = planar ? frame.extended_data[channel] : frame.extended_data[0];
  const int at = planar ? index : index * frame.ch_layout.nb_channels + channel;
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
  return std::min(peak, 1.0);
}

// The file's first audio track, opened for decoding packet by packet.
class AudioTrack {
 public:
  explicit AudioTrack(std::span<const std::uint8_t> bytes)
      : input_(open(bytes)), packet_(makePacket()), frame_(makeFrame()) {
    if (avformat_find_stream_info(input_.get(), nullptr) < 0) throw Failure(kWaveformUndecodable);
    stream_ = primaryStream(input_.get(), AVMEDIA_TYPE_AUDIO);
    if (stream_ < 0) throw Failure(kWaveformUndecodable);
    for (unsigned i = 0; i < input_->nb_streams; ++i) {
      if (static_cast<int>(i) != stream_) input_->streams[i]->discard = AVDISCARD_ALL;
    }
    const AVStream& stream = *input_->streams[stream_];
    decoder_ = openDecoder(stream, DecoderThreads::single);
    if (!decoder_) throw Failure(kWaveformUndecodable);
    timeBase_ = av_q2d(stream.time_base);
    // Times are on the file's own timeline, which starts at its first timestamp.
    if (input_->start_time != AV_NOPTS_VALUE) origin_ = input_->start_time / static_cast<double>(AV_TIME_BASE);
  }

  // Moves to the last point at or before `seconds` the container can seek to.
  void seek(double seconds) {
    const auto target = static_cast<std::int64_t>((seconds + origin_) / timeBase_);
    if (av_seek_frame(input_.get(), stream_, target, AVSEEK_FLAG_BACKWARD) >= 0) {
      avcodec_flush_buffers(decoder_.get());
      clock_.reset();
      ended_ = false;
    }
  }

  // The next decoded block and its start time in seconds; null at the end.
  const AVFrame* next(double& start, const CancelToken& cancel) {
    for (;;) {
      const int received = avcodec_receive_frame(decoder_.get(), frame_.get());
      if (received >= 0) {
        if (frame_->nb_samples <= 0 || frame_->sample_rate <= 0) continue;
        const std::int64_t pts = frame_->best_effort_timestamp;
        start = pts != AV_NOPTS_VALUE ? pts * timeBase_ - origin_ : clock_.value_or(0);
        clock_ = start + static_cast<double>(frame_->nb_samples) / frame_->sample_rate;
        return frame_.get();
      }
      if (received == AVERROR_EOF) return nullptr;
      if (received != AVERROR(EAGAIN) && received != AVERROR_INVALIDDATA) throw Failure(kWaveformUndecodable);
      if (cancel.cancelled()) throw Cancelled("Cancelled");
      if (!feed()) return nullptr;
    }
  }

 private:
  static MemoryInput open(std::span<const std::uint8_t> bytes) {
    const auto container = recognizeContainer(bytes);
    const AVInputFormat* demuxer = container ? av_find_input_format(demuxerName(*container)) : nullptr;
    try {
      return MemoryInput(bytes, demuxer);
    } catch (const Failure&) {
      throw Failure(kWaveformUndecodable);
    }
  }

  bool feed() {
    if (ended_) return false;
    while (av_read_frame(input_.get(), packet_.get()) >= 0) {
      if (packet_->stream_index != stream_) {
        av_packet_unref(packet_.get());
        continue;
      }
      const int sent = avcodec_send_packet(decoder_.get(), packet_.get());
      av_packet_unref(packet_.get());
      // A damaged packet is skipped, as players skip it.
      if (sent >= 0 || sent == AVERROR_INVALIDDATA) return true;
      throw Failure(kWaveformUndecodable);
    }
    ended_ = true;
    avcodec_send_packet(decoder_.get(), nullptr);
    return true;
  }

  MemoryInput input_;
  PacketPtr packet_;
  FramePtr frame_;
  CodecContextPtr decoder_;
  int stream_ = -1;
  double timeBase_ = 0;
  double origin_ = 0;
  std::optional<double> clock_;
  bool ended_ = false;
};

}  // namespace

std::vector<double> waveformPeaks(std::span<const std::uint8_t> bytes, double from, double to, int bins,
                                  bool sampled, const CancelToken& cancel) {
  std::vector<double> peaks(static_cast<std::size_t>(bins), 0.0);
  if (!(to > from) || bins <= 0) return peaks;
  AudioTrack track(bytes);
  const double span = to - from;
  double start = 0;
  if (sampled) {
    // One block per bin: the one that holds the bin's centre.
    for (int bin = 0; bin < bins; ++bin) {
      const double centre = from + (bin + 0.5) * span / bins;
      // A little before the centre: decoders such as MP3's need a few packets
      // before (the bit reservoir, the overlap of the transform) to give the
      // one at the centre in full.
      track.seek(std::max(0.0, centre - kDecoderLeadIn));
      while (const AVFrame* frame = track.next(start, cancel)) {
        const double end = start + static_cast<double>(frame->nb_samples) / frame->sample_rate;
        if (end <= centre) continue;
        double peak = 0;
        for (int i = 0; i < frame->nb_samples; ++i) peak = std::max(peak, samplePeak(*frame, i));
        peaks[static_cast<std::size_t>(bin)] = peak;
        break;
      }
    }
    return peaks;
  }
  if (from > 0) track.seek(from);
  while (const AVFrame* frame = track.next(start, cancel)) {
    const double rate = frame->sample_rate;
    if (start >= to) break;
    for (int i = 0; i < frame->nb_samples; ++i) {
      const double t = start + i / rate;
      if (t < from) continue;
      if (t >= to) break;
      const auto bin = std::min(bins - 1, static_cast<int>((t - from) / span * bins));
      auto& peak = peaks[static_cast<std::size_t>(bin)];
      peak = std::max(peak, samplePeak(*frame, i));
    }
  }
  return peaks;
}

}  // namespace corvelo
