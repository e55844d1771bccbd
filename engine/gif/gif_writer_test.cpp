/*
 * Checks the GIF writer by comparing its output with byte sequences spelled out by hand. One test
 * covers a whole two-frame file, and the others look at the loop block, the code size byte and the
 * capacity limit. The expected files are glued together from short pieces by two small helpers.
 */
#include "engine/gif/gif_writer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "engine/failure.hpp"
#include "engine/gif/gif_palette.hpp"

namespace corvelo {
namespace {

Bytes text(const char* s) { return Bytes(s, s + std::strlen(s)); }

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(GifWriter, WritesEveryByteOfAFile) {
  GifWriter writer(2, 1, gifPalette(4, true), 0, 10'000);
  // Delay 7, disposal 2 and transparent index 0 give the flag byte 2 << 2 | 1 = 0x09 expected
  // below.
  writer.addFrame(Bytes{1, 1}, {7, 2, 0});
  writer.addFrame(Bytes{3, 2}, {300, 0, std::nullopt});
  const Bytes expected = concat({
      text("GIF89a"),
      {2, 0, 1, 0, 0x81, 0, 0},                                   // screen, 4-colour global table
      {0, 0, 0, 0, 0, 0, 170, 170, 170, 255, 255, 255},         // entries 0 and 1 black
      {0x21, 0xFF, 0x0B}, text("NETSCAPE2.0"), {3, 1, 0, 0, 0},  // loop forever
      {0x21, 0xF9, 4, 0x09, 7, 0, 0, 0},                         // restore to background, transparent 0
      {0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0},
      {2, 2, 0x4C, 0x0A, 0},                                     // clear 1 1 end, 3 bits each
      {0x21, 0xF9, 4, 0x00, 0x2C, 0x01, 0, 0},                   // delay 300, no transparency
      {0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0},
      {2, 2, 0x9C, 0x0A, 0},                                     // clear 3 2 end
      {0x3B},
  });
  EXPECT_EQ(writer.finish(), expected);
}

TEST(GifWriter, LoopBlockOnlyWithALoopCount) {
  const Bytes once = GifWriter(1, 1, gifPalette(2), std::nullopt, 1000).finish();
  EXPECT_EQ(once, concat({text("GIF89a"), {1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x3B}}));
  const Bytes three = GifWriter(1, 1, gifPalette(2), 3, 1000).finish();
  // Skips the 13 bytes of header and screen and the 2 × 3 bytes of the table, 19 in all.
  EXPECT_EQ(Bytes(three.begin() + 19, three.end()),
            concat({{0x21, 0xFF, 0x0B}, text("NETSCAPE2.0"), {3, 1, 3, 0, 0, 0x3B}}));
}

TEST(GifWriter, MinCodeSizeFollowsThePalette) {
  for (const int colors : {2, 4, 8, 64, 256}) {
    GifWriter writer(1, 1, gifPalette(colors), std::nullopt, 10'000);
    writer.addFrame(Bytes{static_cast<std::uint8_t>(colors - 1)}, {});
    const Bytes gif = writer.finish();
    // The code size byte follows the header and screen (13), the table, the graphic control block
    // (8) and the image descriptor (10). With 2 colours that is 13 + 6 + 18 = 37, and the expected
    // value is 2 although one bit would hold the colours.
    const std::size_t data = 13 + static_cast<std::size_t>(colors) * 3 + 8 + 10;
    EXPECT_EQ(gif[data], std::max(2, gifColorBits(colors))) << colors;
  }
}

TEST(GifWriter, NeverWritesPastItsCapacity) {
  GifWriter writer(16, 16, gifPalette(256), 0, 900);
  Bytes noise(256);
  // 97 is odd, so the 256 values are all different and the compressor finds no repeated run. The
  // table alone takes 768 of the 900 bytes.
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 97 % 256);
  try {
    for (int i = 0; i < 10; ++i) writer.addFrame(noise, {});
    ADD_FAILURE() << "fitted";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "GIF exceeds the prototype buffer limit (up to 30 MB).");
  }
  EXPECT_LE(writer.size(), 900u);
}

}  // namespace
}  // namespace corvelo
