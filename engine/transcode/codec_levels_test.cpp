#include "engine/transcode/codec_levels.hpp"

#include <gtest/gtest.h>

namespace corvelo {
namespace {

TEST(CodecLevels, PicksTheLowestLevelAdmittingSizeAndBitrate) {
  struct Case {
    int width, height;
    double bitrate;
    const char* h264;
    const char* vp9;
  };
  const Case cases[] = {
      {176, 144, 64000, "1", "1"},          // 99 macroblocks
      {176, 144, 100000, "1b", "1"},        // over level 1's 80 kb/s for High
      {320, 240, 300000, "1.2", "2"},       // 300 macroblocks; 76800 luma samples
      {1280, 720, 3836160, "3.1", "3.1"},   // 3600 macroblocks; 921600 samples
      {1280, 720, 18000000, "3.2", "4"},    // past H.264 3.1's 17.5 Mb/s (High) and VP9 3.1's 12 Mb/s
      {1920, 1080, 8000000, "4", "4"},      // 8160 macroblocks
      {7680, 4320, 20000000, "6", "6"},
      {7680, 4320, 900000000, "6.2", "6.2"},  // beyond the tables: the last level
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " @ " + std::to_string(c.bitrate));
    EXPECT_EQ(h264LevelFor(c.width, c.height, c.bitrate).name, c.h264);
    EXPECT_EQ(vp9LevelFor(c.width, c.height, c.bitrate).name, c.vp9);
  }
  EXPECT_EQ(h264LevelFor(176, 144, 100000).idc, 9);
  EXPECT_EQ(vp9LevelFor(1280, 720, 3836160).idc, 31);
}

}  // namespace
}  // namespace corvelo
