/*
 * Pins the palettes to exact colours: the grey ramps, the levels of the colour cubes at several
 * sizes, the transparent variant and the refusals. Expected values are written out as literals
 * instead of being computed with the palette's own rounding, so a change in rounding or in the bit
 * split shows up here.
 */
#include "engine/gif/gif_palette.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/failure.hpp"

namespace corvelo {
namespace {

using testing::ElementsAre;

std::uint32_t rgb(int r, int g, int b) { return static_cast<std::uint32_t>(r << 16 | g << 8 | b); }

TEST(GifPalette, GreyRampsForTwoAndFourColours) {
  EXPECT_THAT(gifPalette(2), ElementsAre(rgb(0, 0, 0), rgb(255, 255, 255)));
  EXPECT_THAT(gifPalette(4), ElementsAre(rgb(0, 0, 0), rgb(85, 85, 85), rgb(170, 170, 170), rgb(255, 255, 255)));
}

TEST(GifPalette, CubeLevelsFollowTheBitSplit) {
  const std::vector<std::uint32_t> full = gifPalette(256);
  // Fatal on purpose: the lookups below would read outside a shorter palette.
  ASSERT_EQ(full.size(), 256u);
  // Red in bits 7–5, green in 4–2, blue in 1–0.
  const int levels8[] = {0, 36, 73, 109, 146, 182, 219, 255};
  const int levels4[] = {0, 85, 170, 255};
  // Shifting i into one channel's bits leaves the other two at level 0, so each channel is tested
  // alone.
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(full[static_cast<std::size_t>(i << 5)], rgb(levels8[i], 0, 0));
    EXPECT_EQ(full[static_cast<std::size_t>(i << 2)], rgb(0, levels8[i], 0));
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(full[static_cast<std::size_t>(i)], rgb(0, 0, levels4[i]));
  EXPECT_EQ(full[255], rgb(255, 255, 255));

  // 16 colours: red 2 bits, green 1, blue 1. 0b1011 is red level 2, green 1, blue 1.
  const std::vector<std::uint32_t> sixteen = gifPalette(16);
  EXPECT_EQ(sixteen[11], rgb(170, 255, 255));
  // 4 is 0b0100: red level 1 of 3, which is 85, with green and blue at 0.
  EXPECT_EQ(sixteen[4], rgb(85, 0, 0));
  // 8 colours: one bit each, the corners of the cube.
  EXPECT_THAT(gifPalette(8), ElementsAre(rgb(0, 0, 0), rgb(0, 0, 255), rgb(0, 255, 0), rgb(0, 255, 255),
                                         rgb(255, 0, 0), rgb(255, 0, 255), rgb(255, 255, 0), rgb(255, 255, 255)));
  // 128 colours: red 3 bits, green 2, blue 2.
  EXPECT_EQ(gifPalette(128)[0b1011101], rgb(182, 255, 85));
}

TEST(GifPalette, TransparentPaletteMakesEntryOneBlack) {
  const std::vector<std::uint32_t> plain = gifPalette(256);
  const std::vector<std::uint32_t> transparent = gifPalette(256, true);
  EXPECT_EQ(transparent[0], 0u);
  EXPECT_EQ(transparent[1], 0u);
  EXPECT_EQ(plain[1], rgb(0, 0, 85));
  // Apart from entry 1, the transparent palette must match the plain one.
  EXPECT_EQ(std::vector(transparent.begin() + 2, transparent.end()), std::vector(plain.begin() + 2, plain.end()));
  // The grey ramp gives up its 85 level here, leaving three distinct colours.
  EXPECT_THAT(gifPalette(4, true), ElementsAre(rgb(0, 0, 0), rgb(0, 0, 0), rgb(170, 170, 170), rgb(255, 255, 255)));
}

TEST(GifPalette, RefusesOtherSizes) {
  const std::string sizes = "Choose 2, 4, 8, 16, 32, 64, 128 or 256 GIF colors.";
  // Covers values below the range, between two powers of two, fractional, above the range and
  // negative.
  for (const double colors : {0.0, 1.0, 3.0, 16.5, 512.0, -4.0}) {
    SCOPED_TRACE(colors);
    try {
      checkedGifColors(colors);
      ADD_FAILURE() << "accepted";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.what(), sizes);
    }
  }
  try {
    // 2 is a valid size by itself, so this failure can only come from the transparency rule.
    gifPalette(2, true);
    ADD_FAILURE() << "accepted";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "Transparent GIFs require at least 4 colors.");
  }
}

}  // namespace
}  // namespace corvelo
