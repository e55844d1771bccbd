/*
 * Creates FFmpeg objects inside owning pointers and answers small questions about streams and
 * error codes. Running out of memory when allocating an object throws, while a stream that cannot
 * be decoded gives a null decoder the caller must check for.
 */
#include "engine/media/ffmpeg_handles.hpp"

#include <new>

namespace corvelo {

FramePtr makeFrame() {
  FramePtr frame(av_frame_alloc());
  if (!frame) throw std::bad_alloc();
  return frame;
}

PacketPtr makePacket() {
  PacketPtr packet(av_packet_alloc());
  if (!packet) throw std::bad_alloc();
  return packet;
}

CodecContextPtr openDecoder(const AVCodecParameters& parameters, AVRational packetTimeBase,
                            DecoderThreads threads) {
  const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
  if (!codec) return nullptr;
  CodecContextPtr decoder(avcodec_alloc_context3(codec));
  if (!decoder) throw std::bad_alloc();
  if (avcodec_parameters_to_context(decoder.get(), &parameters) < 0) return nullptr;
  // Tells the decoder the unit of the packets' timestamps.
  decoder->pkt_timebase = packetTimeBase;
  switch (threads) {
    case DecoderThreads::single: decoder->thread_count = 1; break;
    case DecoderThreads::slices:
      // 0 lets FFmpeg choose the number of threads.
      decoder->thread_count = 0;
      decoder->thread_type = FF_THREAD_SLICE;
      break;
    case DecoderThreads::frames:
      decoder->thread_count = 0;
      // Whole-frame threading is faster but holds back the first pictures until several packets
      // are in.
      decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
      break;
  }
  // The early return also frees the half-prepared context through its pointer.
  if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return nullptr;
  return decoder;
}

int primaryStream(const AVFormatContext* format, AVMediaType type) {
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* stream = format->streams[i];
    if (stream->codecpar->codec_type != type) continue;
    if (type == AVMEDIA_TYPE_VIDEO && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
    return static_cast<int>(i);
  }
  return -1;
}

std::string ffmpegErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  // The result can be ignored: for an unknown code FFmpeg writes a generic message.
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace corvelo
