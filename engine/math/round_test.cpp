/*
 * Checks `roundHalfUp` against a table of ordinary, halfway and barely representable values, then
 * its handling of infinity and NaN.
 */
#include "engine/math/round.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvelo {
namespace {

TEST(RoundHalfUp, RoundsToNearestWithHalvesUpwards) {
  struct Case {
    double in;
    double out;
  };
  const Case cases[] = {
      {0, 0},       {0.4, 0},      {0.5, 1},     {1.5, 2},   {2.5, 3},   {2.4999, 2},
      {-0.4, 0},    {-0.5, 0},     {-0.6, -1},   {-1.5, -1}, {-2.5, -2}, {-2.6, -3},
      {415328.256, 415328},        {3836160.0000000005, 3836160},
      // Largest double below 0.5: floor(x + 0.5) would give 1.
      {0.49999999999999994, 0},
      // 2^52 + 1: adding 0.5 first would round to the even neighbour.
      {4503599627370497.0, 4503599627370497.0},
      {-4503599627370497.0, -4503599627370497.0},
  };
  for (const Case& c : cases) {
    // Zero and negative zero compare equal here, so the sign of a zero result needs the separate
    // check below.
    EXPECT_EQ(roundHalfUp(c.in), c.out) << "round(" << c.in << ")";
  }
  // floor(−0.5) is −1 and the distance is 0.5, so the result is −1 + 1, a positive zero.
  EXPECT_FALSE(std::signbit(roundHalfUp(-0.5))) << "-0.5 rounds to +0";
}

TEST(RoundHalfUp, PassesNonFiniteValuesThrough) {
  // NaN is unequal even to itself, so equality could not test this.
  EXPECT_TRUE(std::isnan(roundHalfUp(std::nan(""))));
  EXPECT_EQ(roundHalfUp(std::numeric_limits<double>::infinity()),
            std::numeric_limits<double>::infinity());
}

}  // namespace
}  // namespace corvelo
