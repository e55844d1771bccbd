#pragma once
// One kept track of a conversion: its source packets are decoded, trimmed,
// converted and encoded into the output, a packet at a time, so that the
// conversion can keep the tracks level with each other.
#include <cstdint>
#include <limits>

#include "engine/media/ffmpeg_handles.hpp"
#include "engine/transcode/cancel_token.hpp"

namespace corvelo {

// The kept part of the source timeline, in ticks of a track's time base.
struct TrimWindow {
  std::int64_t start = 0;
  std::int64_t end = std::numeric_limits<std::int64_t>::max();
};

class TrackPipeline {
 public:
  virtual ~TrackPipeline() = default;
  // Handles the next source packet; at the end of the source (or of the trim
  // window) drains the decoder and encoder and finishes the track.
  virtual void step(const CancelToken& cancel) = 0;
  virtual bool finished() const = 0;
  // How far the track's source has been read, in seconds of output time.
  virtual double position() const = 0;
  virtual const AVStream* outputStream() const = 0;
};

class TrackReader;

// What feeding a decoder did: sent the next packet, flushed the decoder at the
// end of the source, or nothing because the track is past its trim end.
enum class DecoderFeed { packet, flushed, ended };

// The packet step every decoding track shares. A damaged packet is skipped,
// as players skip it; any other decoder refusal fails with `failureText`.
// Packets shown before `skipUnreferencedBefore` (ticks of the track's time
// base) are decoded only when later frames refer to them: the run-up from a
// key frame to a trim start then costs fewer decodes.
DecoderFeed feedDecoder(TrackReader& reader, AVCodecContext& decoder, AVPacket& packet, bool pastEnd,
                        const char* failureText,
                        std::int64_t skipUnreferencedBefore = std::numeric_limits<std::int64_t>::min());

// Throws the transcoder's cancellation when the token is raised.
void throwIfCancelled(const CancelToken& cancel);

}  // namespace corvelo
