#pragma once
// The tracks an item must have to be joined, checked before it is decoded.
#include "engine/join/join_media.hpp"

namespace corvelo {

// Only video and audio tracks; exactly one video track for a video and none
// for a sound-only item; at most one audio track, present exactly when the
// item says it has sound. Fails with "{name} has an unsupported track
// layout.", "No video frames decoded from {name}." when its picture cannot
// be decoded and "No sound could be decoded from {name}." for its sound.
void checkJoinTracks(const JoinItem& item);

}  // namespace corvelo
