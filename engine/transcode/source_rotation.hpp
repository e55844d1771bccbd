#pragma once
// The clockwise turn a video track's display matrix asks for.
#include "engine/media/ffmpeg_handles.hpp"

namespace corvelo {

// 0, 90, 180 or 270: the matrix's rotation to the nearest quarter turn.
int sourceRotation(const AVStream& stream);

}  // namespace corvelo
