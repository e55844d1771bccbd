#pragma once
// Sample media made on the spot: tones and melodies as WAV files, and the
// two generated sample pictures.
#include <string>
#include <vector>

#include "engine/bytes.hpp"

namespace corvelo {

// A 6-second 16-bit PCM WAV file: a melody that changes note every half
// second, or (`tone`) a slowly wavering low tone; later channels sound a
// fifth higher. Faded in and out over 50 ms.
MediaFile synthesizeWav(const std::string& name, int channels, int rate, bool tone = false);

// "Synthetic transparent graphic.png" and "Synthetic color gradient.jpg".
std::vector<MediaFile> generatedSamples();

}  // namespace corvelo
