#pragma once
// Reads the packets of one track of a source held in memory. Each kept track
// has a reader of its own, so the tracks can advance together whatever the
// source's own interleaving.
#include <cstdint>
#include <span>

#include "engine/media/ffmpeg_handles.hpp"
#include "engine/media/memory_io.hpp"

namespace corvelo {

class TrackReader {
 public:
  // `demuxer` null lets the media library guess the container. `origin` is
  // where the source timeline's 0 lies, in seconds of the container's clock
  // (transport streams start their clocks anywhere).
  TrackReader(std::span<const std::uint8_t> source, const AVInputFormat* demuxer, int streamIndex, double origin);

  AVStream* stream() const { return stream_; }
  AVFormatContext* format() const { return input_.get(); }
  double origin() const { return origin_; }

  // Moves to the last point from which decoding reaches `seconds` of the
  // source timeline (nothing
  // happens when the container cannot seek; reading then starts at the top).
  void seekBefore(double seconds);
  // The next packet of the track; false at the end of the track or on a read error.
  bool read(AVPacket& packet);

 private:
  MemoryInput input_;
  AVStream* stream_ = nullptr;
  double origin_ = 0;
};


}  // namespace corvelo
