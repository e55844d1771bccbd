#pragma once
// The GIF and still image branches of source probing.
#include "engine/probe/source_probe.hpp"

namespace corvelo {

// A GIF file: animated (kind "video") or of one frame (kind "image").
ProbedSource probeGifSource(const MediaFile& file, StillProbe still);

// A still image: PNG, JPEG, WebP, AVIF or HEIC.
ProbedSource probeStillImageSource(const MediaFile& file, StillProbe still);

}  // namespace corvelo
