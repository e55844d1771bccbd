#pragma once
// Where a source's video can be decoded from without the pictures before:
// its key frames, as the container's own index lists them. A measured
// section that starts on one decodes nothing it does not encode.
#include <vector>

#include "engine/bytes.hpp"

namespace corvelo {

// The key frame times of the video of an MP4 or QuickTime file, in seconds
// on the source's timeline, in order; empty for other containers, files
// without an index, or bytes that do not open.
std::vector<double> keyFrameTimes(const MediaFile& file);

// The start a measured section is given for the wanted `start`: the latest
// key frame at most `reach` seconds before it and not before `earliest`,
// a hundredth of a second in so that no rounding puts it before that key
// frame; `start` itself when there is none.
double sectionStartNear(const std::vector<double>& keyFrames, double start, double earliest, double reach);

}  // namespace corvelo
