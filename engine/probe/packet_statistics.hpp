#pragma once
// Running totals over one track's packets, from their headers alone: the
// bytes, the count and the span of time they cover.
#include <cstdint>
#include <optional>

namespace corvelo {

class PacketStatistics {
 public:
  // One packet, its times in seconds. Packets without a time count towards
  // the bytes and the count but not the span.
  void add(std::int64_t bytes, std::optional<double> start, double duration);

  std::int64_t packets() const { return packets_; }
  // The start of the earliest packet and the end of the latest, in seconds.
  std::optional<double> firstStart() const { return first_; }
  std::optional<double> lastEnd() const { return last_; }

  // 8 × bytes ÷ span, rounded; nothing when the span is not positive.
  std::optional<std::int64_t> bitrate() const;
  // Packets ÷ span; nothing when the span is not positive.
  std::optional<double> packetRate() const;

 private:
  std::optional<double> span() const;

  std::int64_t bytes_ = 0;
  std::int64_t packets_ = 0;
  std::optional<double> first_;
  std::optional<double> last_;
};

}  // namespace corvelo
