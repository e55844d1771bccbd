#pragma once
// The generated test clip behind "Try a generated sample" and "Add generated
// sample": three seconds of WebM made on the spot, VP8 video of 90 coloured
// frames that name their own number, with a 440 Hz Opus tone.
#include "engine/bytes.hpp"
#include "engine/image/canvas.hpp"

namespace corvelo {

inline constexpr const char* kGeneratedClipName = "synthetic-av.webm";
inline constexpr const char* kGeneratedClipType = "video/webm";

// Frame n (0 to 89) of 640 × 360 at 30 fps is filled with hsl(4n, 60 %,
// 25 %), shows "Corvelo • frame n" in white 32-pixel sans-serif with its
// baseline starting at (30, 100), and a white 40 × 40 square at (6n, 220).
// VP8 aims at 700,000 bits per second; the audio is 144,000 samples of one
// channel at 48,000 Hz, a sine of amplitude 0.15, as Opus at 64,000 bits per
// second. Fails with "The generated sample clip could not be made." when an
// encoder is missing.
MediaFile generatedTestClip();

// hsl(hue, saturation, lightness) with hue in degrees and the others from 0 to 1.
Rgb hslColour(double hue, double saturation, double lightness);

}  // namespace corvelo
