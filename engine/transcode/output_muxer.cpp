/*
 * Writes encoded packets into an in-memory container through FFmpeg. Streams are added first,
 * start writes the header, write interleaves packets and records how far each stream has come, and
 * finish writes the trailer and gives up the bytes. The header fixes the streams, so addStream
 * belongs before start.
 */
#include "engine/transcode/output_muxer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "engine/failure.hpp"

namespace corvelo {
namespace {

[[noreturn]] void writeFailed() { throw Failure("The output file could not be written."); }

}  // namespace

OutputMuxer::OutputMuxer(const char* muxer)
    : output_(muxer), isMp4_(std::strcmp(muxer, "mp4") == 0 || std::strcmp(muxer, "ipod") == 0) {}

bool OutputMuxer::wantsGlobalHeaders() const { return (output_->oformat->flags & AVFMT_GLOBALHEADER) != 0; }

AVStream* OutputMuxer::addStream(const AVCodecContext& encoder) {
  AVStream* stream = avformat_new_stream(output_.get(), nullptr);
  if (!stream) throw std::bad_alloc();
  if (avcodec_parameters_from_context(stream->codecpar, &encoder) < 0) throw std::bad_alloc();
  // Only a wish: writing the header may choose another time base, which is why write() rescales to
  // the stream's own.
  stream->time_base = encoder.time_base;
  // Streams are numbered in the order they are added, so this entry lands at stream->index.
  reached_.push_back(0);
  return stream;
}

void OutputMuxer::start(const AVDictionary* sourceTags) {
  if (sourceTags) av_dict_copy(&output_->metadata, sourceTags, 0);
  // A null value deletes the key that the copy may have brought along.
  av_dict_set(&output_->metadata, "creation_time", nullptr, 0);
  AVDictionary* options = nullptr;
  if (isMp4_) av_dict_set(&options, "movflags", "+faststart", 0);
  const int result = avformat_write_header(output_.get(), &options);
  // FFmpeg leaves unused options in the dictionary, so it is freed before the result can throw.
  av_dict_free(&options);
  if (result < 0) writeFailed();
  started_ = true;
}

void OutputMuxer::expect(double seconds) {
  // A rate-controlled encoder may overshoot its bitrate a little, and the
  // container adds its index; the room is capped, as a bitrate set far too
  // high would otherwise ask for more than the machine has.
  constexpr double kOvershoot = 1.1;
  constexpr double kContainer = 256 * 1024;
  constexpr double kLargestRoom = 1 << 30;
  double bitsPerSecond = 0;
  for (unsigned i = 0; i < output_->nb_streams; ++i) {
    const std::int64_t rate = output_->streams[i]->codecpar->bit_rate;
    if (rate <= 0) return;
    bitsPerSecond += static_cast<double>(rate);
  }
  // For 4,000,000 b/s over 10 s this is 5,000,000 bytes × 1.1 + 262,144 = 5,762,144.
  const double bytes = bitsPerSecond / 8 * seconds * kOvershoot + kContainer;
  if (std::isfinite(bytes) && bytes > 0) output_.expect(static_cast<std::size_t>(std::min(bytes, kLargestRoom)));
}

void OutputMuxer::write(AVStream* stream, AVPacket& packet, AVRational timeBase) {
  av_packet_rescale_ts(&packet, timeBase, stream->time_base);
  packet.stream_index = stream->index;
  // A packet without a timestamp gives 0 and so cannot move the reached time.
  const std::int64_t end = packet.pts != AV_NOPTS_VALUE ? packet.pts + std::max<std::int64_t>(packet.duration, 0) : 0;
  double& reached = reached_[static_cast<std::size_t>(stream->index)];
  // Packets come in decoding order, so with reordered frames an end time can be earlier than the
  // one before; the maximum keeps the value from going back.
  reached = std::max(reached, end * av_q2d(stream->time_base));
  // This call takes over the packet's reference and blanks it, so the times had to be read above.
  if (av_interleaved_write_frame(output_.get(), &packet) < 0) writeFailed();
}

Bytes OutputMuxer::finish() {
  // The trailer may only follow a written header, so started_ is tested first.
  if (!started_ || av_write_trailer(output_.get()) < 0) writeFailed();
  return output_.take();
}

double OutputMuxer::reached(const AVStream* stream) const { return reached_[static_cast<std::size_t>(stream->index)]; }

}  // namespace corvelo
