#include "engine/gif/gif_quantize.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "engine/gif/gif_palette.hpp"

namespace corvelo {
namespace {

Bytes pixels(std::initializer_list<std::array<int, 4>> list) {
  Bytes rgba;
  for (const auto& p : list) {
    for (int c : p) rgba.push_back(static_cast<std::uint8_t>(c));
  }
  return rgba;
}

int indexOf(std::array<int, 4> pixel, int colors, bool dither = false) {
  return quantizeGifFrame(pixels({pixel}), 1, 1, colors, dither)[0];
}

TEST(GifQuantize, NearestLevelWithoutDither) {
  struct Case {
    std::array<int, 4> pixel;
    int colors;
    int index;
  };
  const Case cases[] = {
      {{128, 128, 128, 255}, 16, 0b1011},          // red level 2, green 1, blue 1
      {{255, 255, 255, 255}, 256, 255},
      {{0, 0, 0, 255}, 256, 0},
      {{0, 0, 85, 255}, 256, 1},
      {{36, 73, 170, 0}, 256, 1 << 5 | 2 << 2 | 2},  // alpha plays no part
      {{255, 0, 0, 255}, 4, 1},                     // luma 54.2 → 0.64 of a step
      {{0, 255, 0, 255}, 4, 2},                     // luma 182.4 → 2.15 steps
      {{128, 128, 128, 255}, 2, 1},
      {{127, 127, 127, 255}, 2, 0},
      {{0, 0, 255, 255}, 2, 0},                     // pure blue is dark
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.colors << " colours, " << c.pixel[0] << "," << c.pixel[1] << ","
                                    << c.pixel[2]);
    EXPECT_EQ(indexOf(c.pixel, c.colors), c.index);
  }
}

TEST(GifQuantize, DitherOffsetsFollowTheMatrixCell) {
  // A 4 × 4 block of mid grey: cell (0, 0) has the lowest offset, −0.46875,
  // and cell (row 3, column 0) the highest, +0.46875.
  Bytes grey(16 * 4, 128);
  const Bytes indices = quantizeGifFrame(grey, 4, 4, 256, true);
  EXPECT_EQ(indices[0], 3 << 5 | 3 << 2 | 1);   // 3.51 − 0.47 → 3; blue 1.51 − 0.47 → 1
  EXPECT_EQ(indices[12], 4 << 5 | 4 << 2 | 2);  // 3.51 + 0.47 → 4; blue 1.51 + 0.47 → 2
  // The matrix repeats every 4 pixels both ways.
  Bytes wide(8 * 8 * 4, 128);
  const Bytes tiled = quantizeGifFrame(wide, 8, 8, 256, true);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) EXPECT_EQ(tiled[static_cast<std::size_t>(y * 8 + x)], indices[static_cast<std::size_t>((y % 4) * 4 + x % 4)]);
  }
}

TEST(GifQuantize, DitheredFlatAreasAverageToTheirColour) {
  // Over one 4 × 4 cell, the mean level of every channel value stays within
  // a thirty-second of a palette step of the exact level, for every size.
  for (const int colors : {4, 8, 256}) {
    const GifPaletteBits bits = gifPaletteBits(colors);
    const int redTop = bits.grey() ? colors - 1 : (1 << bits.red) - 1;
    for (int v = 0; v < 256; ++v) {
      Bytes flat(16 * 4);
      for (std::size_t i = 0; i < flat.size(); i += 4) {
        flat[i] = flat[i + 1] = flat[i + 2] = static_cast<std::uint8_t>(v);
        flat[i + 3] = 255;
      }
      const Bytes indices = quantizeGifFrame(flat, 4, 4, colors, true);
      double sum = 0;
      for (const std::uint8_t index : indices) sum += bits.grey() ? index : index >> (bits.green + bits.blue);
      const double exact = (bits.grey() ? (0.2126 + 0.7152 + 0.0722) * v : v) * redTop / 255.0;
      ASSERT_NEAR(sum / 16, exact, 1.0 / 32 + 1e-9) << colors << " colours, value " << v;
    }
  }
}

TEST(GifQuantize, GreyRampsIgnoreHue) {
  // Equal luma, different colours: the same grey.
  const Bytes colours = pixels({{200, 100, 100, 255}, {100, 134, 55, 255}});
  const double lumaA = 0.2126 * 200 + 0.7152 * 100 + 0.0722 * 100;
  const double lumaB = 0.2126 * 100 + 0.7152 * 134 + 0.0722 * 55;
  ASSERT_LT(std::abs(lumaA - lumaB), 1.0);
  const Bytes indices = quantizeGifFrame(colours, 2, 1, 4, false);
  EXPECT_EQ(indices[0], indices[1]);
}

TEST(GifQuantize, TransparencyMarking) {
  // 256 colours: alpha 127 is transparent; black moves to entry 1 (black);
  // a pixel of entry 1's former colour (0, 0, 85) moves to entry 2 (0, 0, 170).
  const Bytes rgba = pixels({{255, 255, 255, 127}, {0, 0, 0, 255}, {0, 0, 85, 128}, {255, 255, 255, 255}, {0, 0, 0, 0}});
  Bytes indices = quantizeGifFrame(rgba, 5, 1, 256, false);
  ASSERT_EQ(indices, Bytes({255, 0, 1, 255, 0}));
  markGifTransparency(indices, rgba);
  EXPECT_EQ(indices, Bytes({0, 1, 2, 255, 0}));
  const std::vector<std::uint32_t> palette = gifPalette(256, true);
  EXPECT_EQ(palette[indices[1]], 0u);
  EXPECT_EQ(palette[indices[2]], 170u);
}

}  // namespace
}  // namespace corvelo
