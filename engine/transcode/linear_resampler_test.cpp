/*
 * Pushes a ramp through the resampler in uneven blocks, so each interpolated output should equal
 * its own source position. The helper calls finish once after the last push, which lets the tests
 * check both the values across block borders and the total length.
 */
#include "engine/transcode/linear_resampler.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace corvelo {
namespace {

// Feeds a ramp (sample i has value i) in uneven blocks.
std::vector<float> resampleRamp(int sourceRate, int outputRate, int length) {
  LinearResampler resampler(1, sourceRate, outputRate);
  std::vector<float> ramp(static_cast<std::size_t>(length));
  for (int i = 0; i < length; ++i) ramp[static_cast<std::size_t>(i)] = static_cast<float>(i);
  std::vector<std::vector<float>> out;
  // Block sizes run 7, 12, 17, 9, 14, 6 and so on; the last one is cut to what remains of the
  // ramp.
  for (int at = 0, block = 7; at < length; at += block, block = block % 13 + 5) {
    const float* plane = ramp.data() + at;
    resampler.push(&plane, std::min(block, length - at), out);
  }
  resampler.finish(out);
  return out[0];
}

TEST(LinearResampler, InterpolatesBetweenNeighboursAcrossBlocks) {
  const std::vector<float> up = resampleRamp(22050, 44100, 100);
  ASSERT_EQ(up.size(), 200u);
  // Output 197 sits at 98.5, the last position with a right neighbour; 198 and 199 come from
  // finish.
  for (int i = 0; i < 198; ++i) EXPECT_FLOAT_EQ(up[static_cast<std::size_t>(i)], i * 0.5f) << i;
  EXPECT_FLOAT_EQ(up[199], 99.f);  // past the last sample it is held

  const std::vector<float> down = resampleRamp(48000, 32000, 90);
  ASSERT_EQ(down.size(), 60u);
  for (int i = 0; i < 59; ++i) EXPECT_NEAR(down[static_cast<std::size_t>(i)], i * 1.5f, 1e-4) << i;
}

TEST(LinearResampler, KeepsTheLengthInProportion) {
  EXPECT_EQ(resampleRamp(44100, 48000, 44100).size(), 48000u);
  EXPECT_EQ(resampleRamp(48000, 44100, 1001).size(), 920u);  // 919.69 rounds up
}

}  // namespace
}  // namespace corvelo
