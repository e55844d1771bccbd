/*
 * Runs one coded size, 1920x1080, through combinations of rotation and pixel aspect ratio and
 * checks the shown size. The matrices come from libavutil's own setter, so the angle makes the
 * full trip through a matrix and back.
 */
#include "engine/probe/display_size.hpp"

#include <gtest/gtest.h>

#include <cmath>

extern "C" {
#include <libavutil/display.h>
}

namespace corvelo {
namespace {

TEST(DisplaySize, TurnsAndStretchesTheCodedSize) {
  struct Case {
    double rotation;  // degrees counter-clockwise; NAN for no matrix
    int aspectNum, aspectDen;
    int width, height;
  };
  // An aspect of 0:1 leaves the size alone, and 89.99 degrees rounds to one quarter turn. At 1:3
  // the width shrinks to 1920 / 3 = 640.
  const Case cases[] = {
      {NAN, 1, 1, 1920, 1080},  {NAN, 0, 1, 1920, 1080},  {0, 1, 1, 1920, 1080},   {90, 1, 1, 1080, 1920},
      {-90, 1, 1, 1080, 1920},  {180, 1, 1, 1920, 1080},  {270, 1, 1, 1080, 1920}, {-270, 1, 1, 1080, 1920},
      {89.99, 1, 1, 1080, 1920}, {NAN, 4, 3, 2560, 1080}, {90, 4, 3, 1080, 2560},  {NAN, 1, 3, 640, 1080},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rotation << " degrees, aspect " << c.aspectNum << ":" << c.aspectDen);
    std::int32_t matrix[9];
    // NAN leaves the matrix unset, which is why a null pointer is passed in its place below.
    if (!std::isnan(c.rotation)) av_display_rotation_set(matrix, c.rotation);
    const DisplaySize size = displaySizeOf(1920, 1080, c.aspectNum, c.aspectDen, std::isnan(c.rotation) ? nullptr : matrix);
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
  }
}

}  // namespace
}  // namespace corvelo
