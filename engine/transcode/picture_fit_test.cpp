/*
 * Runs placePicture over a table of fits and compares all eight numbers of each placement,
 * covering wide, tall and odd-sized sources and non-square pixels.
 */
#include "engine/transcode/picture_fit.hpp"

#include <gtest/gtest.h>

namespace corvelo {
namespace {

TEST(PictureFit, PlacesPicturesByTheFitRule) {
  struct Case {
    const char* name;
    int sourceWidth, sourceHeight;
    double aspect;
    int width, height;
    const char* fit;
    PicturePlacement expected;  // crop x, y, w, h; then x, y, w, h
  };
  // In "contain odd" the ratio is 120 / 161, so the height of 67.8 rounds to 68 and the 52 rows
  // left over put y at 26. With wide pixels, 720 × 32 / 27 is shown 853.3 wide, which rounds to
  // 854 and fills the frame.
  const Case cases[] = {
      {"contain wide", 1920, 1080, 1, 640, 640, "contain", {0, 0, 1920, 1080, 0, 140, 640, 360}},
      {"contain odd", 161, 91, 1, 120, 120, "contain", {0, 0, 161, 91, 0, 26, 120, 68}},
      {"contain tall", 91, 161, 1, 120, 120, "contain", {0, 0, 91, 161, 26, 0, 68, 120}},
      {"cover wide", 1920, 1080, 1, 640, 640, "cover", {420, 0, 1080, 1080, 0, 0, 640, 640}},
      {"cover odd", 161, 91, 1, 120, 120, "cover", {34, 0, 91, 91, 0, 0, 120, 120}},
      {"fill", 161, 91, 1, 120, 120, "fill", {0, 0, 161, 91, 0, 0, 120, 120}},
      {"contain wide pixels", 720, 480, 32.0 / 27, 854, 480, "contain", {0, 0, 720, 480, 0, 0, 854, 480}},
  };
  for (const Case& c : cases) {
    // Names the case in a failure, since the whole table shares the expectations below.
    SCOPED_TRACE(c.name);
    const PicturePlacement p = placePicture(c.sourceWidth, c.sourceHeight, c.aspect, c.width, c.height, c.fit);
    const PicturePlacement& e = c.expected;
    EXPECT_EQ(p.cropX, e.cropX);
    EXPECT_EQ(p.cropY, e.cropY);
    EXPECT_EQ(p.cropWidth, e.cropWidth);
    EXPECT_EQ(p.cropHeight, e.cropHeight);
    EXPECT_EQ(p.x, e.x);
    EXPECT_EQ(p.y, e.y);
    EXPECT_EQ(p.width, e.width);
    EXPECT_EQ(p.height, e.height);
  }
}

}  // namespace
}  // namespace corvelo
