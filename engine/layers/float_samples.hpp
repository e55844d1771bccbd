#pragma once
// A decoded audio block as one float plane per channel, whatever sample
// format the decoder gave it in.
#include <vector>

#include "engine/media/ffmpeg_handles.hpp"

namespace corvelo {

// Fills `planes` (resized to the block's channels and length). Sample
// formats that are not plain integers or floats leave silence.
void blockToFloatPlanes(const AVFrame& block, std::vector<std::vector<float>>& planes);

}  // namespace corvelo
