/*
 * Runs a table of channel pairs through channelMixGains and compares the whole matrix each time,
 * covering the special pairs and the channel-by-channel fallback.
 */
#include "engine/transcode/channel_mix.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace corvelo {
namespace {

TEST(ChannelMix, FollowsTheDownAndUpMixRules) {
  const double r = std::sqrt(0.5);
  struct Case {
    int from, to;
    std::vector<double> gains;  // output channel by source channel
  };
  // The empty comment marks split the flat list into output rows. In 6 to 2, index 8 is 1 × 6 + 2,
  // output 1 from source 2.
  const Case cases[] = {
      {1, 2, {1, 1}},
      {2, 1, {0.5, 0.5}},
      {4, 1, {0.25, 0.25, 0.25, 0.25}},
      {4, 2, {0.5, 0, 0.5, 0, /**/ 0, 0.5, 0, 0.5}},
      {6, 1, {r, r, 1, 0, 0.5, 0.5}},
      {6, 2, {1, 0, r, 0, r, 0, /**/ 0, 1, r, 0, 0, r}},
      {3, 2, {1, 0, 0, /**/ 0, 1, 0}},                 // any other pair: channel by channel
      {1, 6, {1, 0, 0, 0, 0, 0}},                      // missing channels stay silent
      {2, 2, {1, 0, /**/ 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    const std::vector<double> gains = channelMixGains(c.from, c.to);
    // A wrong size must end the test here, as the loop indexes both vectors.
    ASSERT_EQ(gains.size(), c.gains.size());
    for (std::size_t i = 0; i < gains.size(); ++i) EXPECT_DOUBLE_EQ(gains[i], c.gains[i]) << i;
  }
}

}  // namespace
}  // namespace corvelo
