#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "engine/failure.hpp"
#include "engine/gif/gif_lzw_decoder.hpp"
#include "engine/gif/gif_lzw_encoder.hpp"
#include "engine/gif/test_gif_bytes.hpp"

namespace corvelo {
namespace {

struct Encoded {
  int minCodeSize = 0;
  Bytes blocks;  // the sub-blocks after the min code size byte
};

Encoded encode(const Bytes& indices, int minCodeSize) {
  GifOutput out(1 << 26);
  GifLzwEncoder encoder;
  encoder.encode(indices, minCodeSize, out);
  Bytes data = out.take();
  return {data[0], Bytes(data.begin() + 1, data.end())};
}

Bytes decode(const Bytes& blocks, int minCodeSize, std::size_t count, std::size_t* written = nullptr) {
  Bytes indices(count, 0xEE);
  const std::size_t n = decodeGifLzw(blocks, minCodeSize, indices);
  if (written) *written = n;
  return indices;
}

Bytes randomIndices(std::size_t count, int colors, unsigned seed) {
  std::mt19937 random(seed);
  Bytes indices(count);
  for (auto& index : indices) index = static_cast<std::uint8_t>(random() % static_cast<unsigned>(colors));
  return indices;
}

// The sub-block chain: lengths 1–255, then one zero; answers the block count.
int checkBlocks(const Bytes& blocks) {
  std::size_t at = 0;
  int count = 0;
  while (true) {
    EXPECT_LT(at, blocks.size());
    if (at >= blocks.size()) return count;
    const std::size_t length = blocks[at];
    if (length == 0) {
      EXPECT_EQ(at + 1, blocks.size()) << "bytes after the terminator";
      return count;
    }
    at += 1 + length;
    ++count;
  }
}

TEST(GifLzw, RoundTripsThroughTableResetsAndLongStrings) {
  struct Case {
    const char* name;
    Bytes indices;
    int minCodeSize;
  };
  Bytes ramp(300'000);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::uint8_t>(i / 7 % 4);
  const Case cases[] = {
      {"noise, 256 colours: the table fills and restarts many times", randomIndices(640 * 480, 256, 1), 8},
      {"noise, 4 colours", randomIndices(200'000, 4, 2), 2},
      {"one flat colour: strings thousands long", Bytes(640 * 960, 3), 8},
      {"slow ramp", ramp, 2},
      {"one pixel", Bytes{1}, 2},
      {"two pixels", Bytes{5, 5}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Encoded encoded = encode(c.indices, c.minCodeSize);
    EXPECT_EQ(encoded.minCodeSize, c.minCodeSize);
    EXPECT_GT(checkBlocks(encoded.blocks), 0);
    std::size_t written = 0;
    EXPECT_EQ(decode(encoded.blocks, c.minCodeSize, c.indices.size(), &written), c.indices);
    EXPECT_EQ(written, c.indices.size());
  }
}

TEST(GifLzw, StartsWithClearAndEndsWithEndOfInformation) {
  // Two pixels of 4 colours at min code size 2: clear (4), 1, 1, end (5),
  // all 3 bits wide, least significant bit first → bytes 0x4C 0x0A.
  const Encoded encoded = encode(Bytes{1, 1}, 2);
  EXPECT_EQ(encoded.blocks, Bytes({2, 0x4C, 0x0A, 0}));
  // 0, 1, 2: the codes fill the 3-bit table exactly as the last index is
  // sent, so the end code is already 4 bits wide, as a decoder reads it.
  EXPECT_EQ(encode(Bytes{0, 1, 2}, 2).blocks, Bytes({2, 0x44, 0x54, 0}));
}

TEST(GifLzw, DecodesAnIndependentEncoding) {
  // Codes written uncompressed by the test builder, with clear codes mid-stream.
  const Bytes indices = randomIndices(5000, 256, 3);
  test::TestGifBuilder builder(1, 1, {});
  builder.bytes.clear();
  builder.imageData(indices, 8);
  const Bytes blocks(builder.bytes.begin() + 1, builder.bytes.end());
  EXPECT_EQ(decode(blocks, 8, indices.size()), indices);
}

TEST(GifLzw, DamagedDataStopsEarlyAndLeavesTheRest) {
  const Bytes indices = randomIndices(10'000, 16, 4);
  const Encoded encoded = encode(indices, 4);

  // Cut in the middle of the sub-blocks: what was decoded is right, the rest untouched.
  const Bytes cut(encoded.blocks.begin(), encoded.blocks.begin() + static_cast<std::ptrdiff_t>(encoded.blocks.size() / 2));
  std::size_t written = 0;
  const Bytes partial = decode(cut, 4, indices.size(), &written);
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, indices.size());
  EXPECT_TRUE(std::equal(partial.begin(), partial.begin() + static_cast<std::ptrdiff_t>(written), indices.begin()));
  EXPECT_TRUE(std::all_of(partial.begin() + static_cast<std::ptrdiff_t>(written), partial.end(),
                          [](std::uint8_t v) { return v == 0xEE; }));

  // A sub-block length running past the data, garbage codes, a code far
  // beyond the table, more pixels than the frame holds: none reads outside.
  struct Case {
    const char* name;
    Bytes blocks;
    std::size_t pixels;
  };
  const Case cases[] = {
      {"block longer than the data", Bytes{200, 0x10, 0x20}, 100},
      {"noise", randomIndices(3000, 256, 5), 4000},
      {"code beyond the table right after clear", Bytes{2, 0x10, 0xFF, 0}, 10},
      {"empty", Bytes{}, 10},
      {"frame smaller than the data", encoded.blocks, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t n = 0;
    decode(c.blocks, 4, c.pixels, &n);
    EXPECT_LE(n, c.pixels);
  }
  EXPECT_EQ(decode(encoded.blocks, 4, 10), Bytes(indices.begin(), indices.begin() + 10));
}

TEST(GifLzw, OutputNeverPassesItsCapacity) {
  GifOutput out(100);
  GifLzwEncoder encoder;
  try {
    encoder.encode(randomIndices(1000, 256, 6), 8, out);
    ADD_FAILURE() << "fitted";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "GIF exceeds the prototype buffer limit (up to 30 MB).");
  }
  EXPECT_LE(out.size(), 100u);
}

}  // namespace
}  // namespace corvelo
