#pragma once
// Reading an encoded MP3 back: it must decode, and to the length asked for.
#include <cstdint>
#include <span>

namespace corvelo {

// Seconds of audio that decoding the file yields; 0 when nothing decodes.
double decodedSeconds(std::span<const std::uint8_t> bytes);

// Fails with "Encoded MP3 did not pass independent duration/decode checks."
// when the MP3 decodes to nothing or to a length more than 0.25 s away from
// `expectedSeconds`.
void checkEncodedMp3(std::span<const std::uint8_t> bytes, double expectedSeconds);

}  // namespace corvelo
