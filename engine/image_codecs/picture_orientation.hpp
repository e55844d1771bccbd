#pragma once
// Turning decoded pictures upright by their stored orientation, as browsers'
// decoders do: the EXIF orientation of JPEG files, the rotation and
// mirroring properties of AVIF files.
#include <cstdint>
#include <span>

#include "engine/image/canvas.hpp"
#include "engine/image/video_frame.hpp"

namespace corvelo {

// The orientation (1–8) in an APP1 segment's payload ("Exif\0\0" and a TIFF
// structure); 1 when there is none or the payload is damaged.
int exifOrientation(std::span<const std::uint8_t> app1Payload);

// The EXIF orientation that equals an AVIF rotation (`angle` quarter turns
// anticlockwise) followed by a mirroring (`mirrorMode` 0: top and bottom
// exchanged, 1: left and right exchanged, −1: none).
int orientationOfRotationAndMirror(int angle, int mirrorMode);

// The picture as it is meant to be seen; orientation 1 (or an unknown value)
// gives the picture back untouched.
Canvas orientUpright(Canvas picture, int orientation);

// The size orientUpright gives a stored picture of this size.
FrameSize uprightSize(FrameSize stored, int orientation);

}  // namespace corvelo
