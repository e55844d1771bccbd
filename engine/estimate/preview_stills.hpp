#pragma once
// Stills for the preview, taken out of encoded outputs: a frame of a video
// clip, a frame of a GIF, and an encoded picture made displayable.
#include <cstdint>
#include <span>

#include "engine/bytes.hpp"
#include "engine/image/video_frame.hpp"

namespace corvelo {

// The frame of `clip` at `seconds`, read as a video of `size` lasting
// `duration` seconds, as a PNG.
Bytes videoStillPng(std::span<const std::uint8_t> clip, double seconds, double duration, FrameSize size);

// The frame of the GIF `file` shown at `seconds` (the first at 0), as a PNG.
Bytes gifFramePng(std::span<const std::uint8_t> file, double seconds = 0);

// Checks from its headers that the encoded PNG, JPEG or WebP `picture` can
// be shown; fails with "Could not read the image." when they cannot be read.
void checkReadablePicture(std::span<const std::uint8_t> picture);

// The encoded picture (WebP, AVIF, …) decoded and written as a PNG; fails
// with "Could not read the image." when it cannot be decoded.
Bytes decodedPicturePng(std::span<const std::uint8_t> picture);

}  // namespace corvelo
