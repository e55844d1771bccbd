#include "engine/transcode/track_reader.hpp"

#include <new>

#include "engine/failure.hpp"
#include "engine/transcode/track_pipeline.hpp"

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

DecoderFeed feedDecoder(TrackReader& reader, AVCodecContext& decoder, AVPacket& packet, bool pastEnd,
                        const char* failureText, std::int64_t skipUnreferencedBefore) {
  if (pastEnd) return DecoderFeed::ended;
  if (!reader.read(packet)) {
    decoder.skip_frame = AVDISCARD_DEFAULT;
    avcodec_send_packet(&decoder, nullptr);
    return DecoderFeed::flushed;
  }
  decoder.skip_frame =
      packet.pts != AV_NOPTS_VALUE && packet.pts < skipUnreferencedBefore ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
  const int sent = avcodec_send_packet(&decoder, &packet);
  av_packet_unref(&packet);
  if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN)) throw Failure(failureText);
  return DecoderFeed::packet;
}

}  // namespace corvelo
