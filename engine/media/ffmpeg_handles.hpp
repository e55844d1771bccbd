#pragma once
// Owners for FFmpeg's objects: each is freed on every path by its own
// release function.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>

namespace corvelo {

struct CodecContextFree {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct SwsFree {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};
struct SwrFree {
  void operator()(SwrContext* context) const { swr_free(&context); }
};
struct OutputFormatContextFree {
  // For contexts made by avformat_alloc_output_context2; the I/O is owned elsewhere.
  void operator()(AVFormatContext* context) const { avformat_free_context(context); }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFree>;
using OutputFormatContextPtr = std::unique_ptr<AVFormatContext, OutputFormatContextFree>;

FramePtr makeFrame();    // throws std::bad_alloc when out of memory
PacketPtr makePacket();

// How a decoder may use threads: one thread (the first frame comes out at
// once, no threads started), slices of one picture, or whole frames too.
enum class DecoderThreads { single, slices, frames };

// A decoder opened for the stream's codec; nothing when this machine has no
// decoder for it or the decoder refuses the stream's parameters.
CodecContextPtr openDecoder(const AVCodecParameters& parameters, AVRational packetTimeBase,
                            DecoderThreads threads);
inline CodecContextPtr openDecoder(const AVStream& stream,
                                   DecoderThreads threads = DecoderThreads::frames) {
  return openDecoder(*stream.codecpar, stream.time_base, threads);
}

// The first stream of that type (a video stream that only carries cover art
// does not count), or -1.
int primaryStream(const AVFormatContext* format, AVMediaType type);

// FFmpeg's description of an error code, for logs (never shown as a sentence).
std::string ffmpegErrorText(int code);

}  // namespace corvelo
