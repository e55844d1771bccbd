#include "engine/mp3/mp3_check.hpp"

#include <cmath>

#include "engine/failure.hpp"
#include "engine/mp3/audio_blocks.hpp"

namespace corvelo {

constexpr double kLengthTolerance = 0.25;  // seconds

double decodedSeconds(std::span<const std::uint8_t> bytes) {
  double seconds = 0;
  try {
    AudioBlocks blocks(bytes);
    while (const AVFrame* block = blocks.next()) {
      seconds += static_cast<double>(block->nb_samples) / block->sample_rate;
    }
  } catch (const Failure&) {
    return 0;
  }
  return seconds;
}

void checkEncodedMp3(std::span<const std::uint8_t> bytes, double expectedSeconds) {
  const double seconds = decodedSeconds(bytes);
  if (seconds <= 0 || std::abs(seconds - expectedSeconds) > kLengthTolerance) {
    throw Failure("Encoded MP3 did not pass independent duration/decode checks.");
  }
}

}  // namespace corvelo
