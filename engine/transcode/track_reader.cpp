#include "engine/transcode/track_reader.hpp"

#include <new>

#include "engine/failure.hpp"

namespace corvelo {

TrackReader::TrackReader(std::span<const std::uint8_t> source, const AVInputFormat* demuxer, int streamIndex,
                         double origin)
    : input_(source, demuxer), origin_(origin) {
  // The decoder is set up from a fully probed copy of the source, so this
  // reader only probes when its header alone does not list the track yet.
  if (streamIndex < 0) throw Failure("Input has an unsupported or unrecognizable format.");
  if (static_cast<unsigned>(streamIndex) >= input_->nb_streams) avformat_find_stream_info(input_.get(), nullptr);
  if (static_cast<unsigned>(streamIndex) >= input_->nb_streams) {
    throw Failure("Input has an unsupported or unrecognizable format.");
  }
  stream_ = input_->streams[streamIndex];
  for (unsigned i = 0; i < input_->nb_streams; ++i) {
    if (static_cast<int>(i) != streamIndex) input_->streams[i]->discard = AVDISCARD_ALL;
  }
}

void TrackReader::seekBefore(double seconds) {
  if (seconds <= 0) return;
  const auto target = static_cast<std::int64_t>((origin_ + seconds) / av_q2d(stream_->time_base));
  // A failed seek leaves the reader at the top, which only costs time.
  av_seek_frame(input_.get(), stream_->index, target, AVSEEK_FLAG_BACKWARD);
}

bool TrackReader::read(AVPacket& packet) {
  while (av_read_frame(input_.get(), &packet) >= 0) {
    if (packet.stream_index == stream_->index) return true;
    av_packet_unref(&packet);
  }
  return false;
}

CodecContextPtr openDecoder(const AVStream& stream) {
  const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
  if (!codec) return nullptr;
  CodecContextPtr decoder(avcodec_alloc_context3(codec));
  if (!decoder) throw std::bad_alloc();
  if (avcodec_parameters_to_context(decoder.get(), stream.codecpar) < 0) return nullptr;
  decoder->pkt_timebase = stream.time_base;
  decoder->thread_count = 0;
  decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return nullptr;
  return decoder;
}

}  // namespace corvelo
