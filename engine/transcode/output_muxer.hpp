#pragma once
// The output container being written into memory, with the end time each of
// its tracks has reached so far.
#include <string>
#include <vector>

#include "engine/bytes.hpp"
#include "engine/media/ffmpeg_handles.hpp"
#include "engine/media/memory_io.hpp"

namespace corvelo {

class OutputMuxer {
 public:
  // `muxer` is FFmpeg's short name ("mp4", "ipod", "webm", "ogg", "wav").
  explicit OutputMuxer(const char* muxer);

  OutputMuxer(const OutputMuxer&) = delete;
  OutputMuxer& operator=(const OutputMuxer&) = delete;

  AVFormatContext* format() const { return output_.get(); }
  bool wantsGlobalHeaders() const;

  // Adds a track whose parameters come from an opened encoder.
  AVStream* addStream(const AVCodecContext& encoder);

  // Copies the container tags of `source`, except its creation time, and
  // writes the header. MP4 is written with its index first.
  void start(const AVDictionary* sourceTags);
  // Makes room for `seconds` of the streams added so far at their bitrates,
  // when every stream has one.
  void expect(double seconds);
  // Takes the packet (timestamps in `timeBase`) and writes it interleaved.
  void write(AVStream* stream, AVPacket& packet, AVRational timeBase);
  // Finishes the file and hands over its bytes.
  Bytes finish();

  // The latest end time (seconds) written for the stream, 0 before any packet.
  double reached(const AVStream* stream) const;

 private:
  // The file in memory, and the cursors reading and writing it. MP4's
  // "faststart" reopens the file to read it back while it moves the index,
  // so readers are handed out through the context's io_open.
  MemoryOutput output_;
  std::vector<double> reached_;
  bool isMp4_ = false;
  bool started_ = false;
};

}  // namespace corvelo
