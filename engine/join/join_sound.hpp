#pragma once
// The sound of a join: each segment's own sound and audio layers mixed at
// 48 kHz stereo (silence for items without sound), written into the output's
// audio encoder at continuous sample positions, a stretch at a time so the
// muxer can interleave it with the pictures.
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/join/join_media.hpp"
#include "engine/join/join_timeline.hpp"
#include "engine/layers/layer_audio_mix.hpp"
#include "engine/transcode/audio_encoder.hpp"

namespace corvelo {

inline constexpr int kJoinSampleRate = 48000;
inline constexpr int kJoinChannels = 2;

// The mix of one cut segment: the item's sound and layers on its own
// timeline, with the shared audio layers moved there. Empty planes when
// nothing in it sounds.
MixedAudio mixJoinSegment(const JoinItem& item, const JoinCut& cut, const JoinOptions& options,
                          const CancelToken& signal);

class JoinSoundTrack {
 public:
  explicit JoinSoundTrack(AudioEncoder& encoder) : encoder_(encoder) {}

  // The next segment's sound, lasting until output time `end`.
  void begin(MixedAudio mix, double end);
  // Writes the segment's samples up to output time `seconds`.
  void until(double seconds);
  // Writes the rest of the segment, padded with silence to its end.
  void finishSegment();

 private:
  AudioEncoder& encoder_;
  MixedAudio mix_;
  std::int64_t segmentFirst_ = 0;  // output sample where the segment's mix starts
  std::int64_t segmentEnd_ = 0;    // output sample where the segment ends
  std::int64_t written_ = 0;       // output samples written so far
};

}  // namespace corvelo
