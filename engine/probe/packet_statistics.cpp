/*
 * Accumulates packets one at a time and works out rates on demand. Both rates divide by the same
 * span, so they are empty together, as when no timed packet came.
 */
#include "engine/probe/packet_statistics.hpp"

#include <algorithm>
#include <cmath>

#include "engine/math/round.hpp"

namespace corvelo {

void PacketStatistics::add(std::int64_t bytes, std::optional<double> start, double duration) {
  bytes_ += bytes;
  ++packets_;
  if (!start || !std::isfinite(*start)) return;
  // A negative or non-finite duration counts as zero: packets at 0 and 2 with durations 1 and NaN
  // span 2 seconds.
  const double end = *start + (std::isfinite(duration) && duration > 0 ? duration : 0);
  first_ = first_ ? std::min(*first_, *start) : *start;
  last_ = last_ ? std::max(*last_, end) : end;
}

std::optional<double> PacketStatistics::span() const {
  if (!first_ || !last_ || !(*last_ > *first_)) return std::nullopt;
  return *last_ - *first_;
}

std::optional<std::int64_t> PacketStatistics::bitrate() const {
  const auto seconds = span();
  if (!seconds) return std::nullopt;
  return static_cast<std::int64_t>(roundHalfUp(8.0 * static_cast<double>(bytes_) / *seconds));
}

std::optional<double> PacketStatistics::packetRate() const {
  const auto seconds = span();
  if (!seconds) return std::nullopt;
  return static_cast<double>(packets_) / *seconds;
}

}  // namespace corvelo
