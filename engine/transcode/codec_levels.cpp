#include "engine/transcode/codec_levels.hpp"

#include <array>
#include <cstdint>

namespace corvelo {
namespace {

struct LevelLimit {
  const char* name;
  int idc;
  std::int64_t maxPicture;  // H.264: macroblocks per frame; VP9: luma samples per picture
  double maxKbps;           // the table's maximum bitrate in 1000 b/s
};

// ITU-T H.264 Table A-1: MaxFS and MaxBR.
constexpr std::array<LevelLimit, 20> kH264Levels = {{
    {"1", 10, 99, 64},          {"1b", 9, 99, 128},         {"1.1", 11, 396, 192},
    {"1.2", 12, 396, 384},      {"1.3", 13, 396, 768},      {"2", 20, 396, 2000},
    {"2.1", 21, 792, 4000},     {"2.2", 22, 1620, 4000},    {"3", 30, 1620, 10000},
    {"3.1", 31, 3600, 14000},   {"3.2", 32, 5120, 20000},   {"4", 40, 8192, 20000},
    {"4.1", 41, 8192, 50000},   {"4.2", 42, 8704, 50000},   {"5", 50, 22080, 135000},
    {"5.1", 51, 36864, 240000}, {"5.2", 52, 36864, 240000}, {"6", 60, 139264, 240000},
    {"6.1", 61, 139264, 480000}, {"6.2", 62, 139264, 800000},
}};

// The VP9 bitstream standard, Annex A: MaxLumaPictureSize and MaxBitrate.
constexpr std::array<LevelLimit, 14> kVp9Levels = {{
    {"1", 10, 36864, 200},        {"1.1", 11, 73728, 800},      {"2", 20, 122880, 1800},
    {"2.1", 21, 245760, 3600},    {"3", 30, 552960, 7200},      {"3.1", 31, 983040, 12000},
    {"4", 40, 2228224, 18000},    {"4.1", 41, 2228224, 30000},  {"5", 50, 8912896, 60000},
    {"5.1", 51, 8912896, 120000}, {"5.2", 52, 8912896, 180000}, {"6", 60, 35651584, 180000},
    {"6.1", 61, 35651584, 240000}, {"6.2", 62, 35651584, 480000},
}};

template <std::size_t N>
CodecLevel lowestAdmitting(const std::array<LevelLimit, N>& table, std::int64_t picture, double bitrate,
                           double bitsPerKbps) {
  for (const LevelLimit& level : table) {
    if (picture <= level.maxPicture && bitrate <= level.maxKbps * bitsPerKbps) return {level.name, level.idc};
  }
  return {table.back().name, table.back().idc};
}

}  // namespace

CodecLevel h264LevelFor(int width, int height, double bitrate) {
  const std::int64_t macroblocks = std::int64_t{(width + 15) / 16} * ((height + 15) / 16);
  // High profile allows cpbBrVclFactor 1250 bits per unit of MaxBR.
  return lowestAdmitting(kH264Levels, macroblocks, bitrate, 1250);
}

CodecLevel vp9LevelFor(int width, int height, double bitrate) {
  return lowestAdmitting(kVp9Levels, std::int64_t{width} * height, bitrate, 1000);
}

}  // namespace corvelo
