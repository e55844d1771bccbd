#pragma once
// How the channels of a source become the channels of an output: a matrix of
// gains, output channel by source channel.
#include <vector>

namespace corvelo {

// gains[c * sourceChannels + s] is the weight of source channel s in output
// channel c. Known pairs (1→2, 2→1, 4→1, 4→2, 6→1, 6→2) use their down- and
// up-mix rules; every other pair maps channel c to source channel c where it
// exists, else to silence.
std::vector<double> channelMixGains(int sourceChannels, int outputChannels);

}  // namespace corvelo
