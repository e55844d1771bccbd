/*
 * Starts from an all-zero matrix, so each branch writes only the channels that are heard, and
 * selects the branch by the exact pair of channel counts.
 */
#include "engine/transcode/channel_mix.hpp"

#include <cmath>

namespace corvelo {

std::vector<double> channelMixGains(int sourceChannels, int outputChannels) {
  std::vector<double> gains(static_cast<std::size_t>(sourceChannels * outputChannels), 0.0);
  auto gain = [&](int c, int s) -> double& { return gains[static_cast<std::size_t>(c * sourceChannels + s)]; };
  const double halfRoot = std::sqrt(0.5);
  const int from = sourceChannels;
  const int to = outputChannels;
  if (from == 1 && to == 2) {
    gain(0, 0) = gain(1, 0) = 1;
  } else if (from == 2 && to == 1) {
    gain(0, 0) = gain(0, 1) = 0.5;
  } else if (from == 4 && to == 1) {
    for (int s = 0; s < 4; ++s) gain(0, s) = 0.25;
  } else if (from == 4 && to == 2) {
    for (int c = 0; c < 2; ++c) gain(c, c) = gain(c, c + 2) = 0.5;
  } else if (from == 6 && to == 1) {
    gain(0, 0) = gain(0, 1) = halfRoot;
    gain(0, 2) = 1;
    gain(0, 4) = gain(0, 5) = 0.5;
  } else if (from == 6 && to == 2) {
    // Output 0 takes sources 0, 2 and 4, output 1 takes 1, 2 and 5, with source 2 shared by both.
    // Source 3 is left at zero here, as in the 6 to 1 case.
    for (int c = 0; c < 2; ++c) {
      gain(c, c) = 1;
      gain(c, 2) = halfRoot;
      gain(c, c + 4) = halfRoot;
    }
  } else {
    for (int c = 0; c < to && c < from; ++c) gain(c, c) = 1;
  }
  return gains;
}

}  // namespace corvelo
