#pragma once
// The lowest H.264 and VP9 levels whose picture-size and bitrate limits admit
// an output; beyond the last level of a table its last level is used.
#include <string>

namespace corvelo {

struct CodecLevel {
  std::string name;  // as written in the standard: "3.1", "1b"
  int idc = 0;       // the number carried in the stream: 31, 9 (1b) for H.264; 31 for VP9 3.1
};

// H.264 High profile: frame size in 16 × 16 macroblocks and the bitrate
// limit of the High profile (1.25 × the table's MaxBR). `bitrate` 0 means
// no bitrate target.
CodecLevel h264LevelFor(int width, int height, double bitrate);

// VP9: luma picture size and the table's maximum bitrate.
CodecLevel vp9LevelFor(int width, int height, double bitrate);

}  // namespace corvelo
