#pragma once
// One frame of a video file, upright, at its display size.
#include <cstdint>
#include <span>

#include "engine/image/canvas.hpp"

namespace corvelo {

// The frame showing at `seconds` on the source timeline (the last frame
// whose presentation time is at or before it), taken no earlier than the
// track's first timestamp and no later than `duration` − 0.02 s. Fails with
// "No video frame in this file." without a video track and "No frame at this
// time." when no frame can be decoded there.
Canvas renderVideoFrame(std::span<const std::uint8_t> file, double seconds, double duration);

}  // namespace corvelo
