#pragma once
// Whether an image output of a video becomes a sequence of pictures, which
// source times the sequence samples, and how its archive entries are named.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/settings/output_settings.hpp"
#include "engine/settings/source_facts.hpp"

namespace corvelo {

inline constexpr double kMinSequenceFps = 0.1;
inline constexpr double kMaxSequenceFps = 30;
inline constexpr std::size_t kMaxSequenceFrames = 60;
inline constexpr std::uint64_t kMaxSequenceBytes = 100ull * 1024 * 1024;  // encoded frames together
// The trim may end this far past the probed duration.
inline constexpr double kTrimEndTolerance = 0.05;

// True for a video item (animated GIFs included) with an image format other
// than "ico" and `imageMode` "sequence".
bool isImageSequence(const SourceFacts& item, const OutputSettings& settings);

// `start` + i ÷ r for every i with that time before the trim end, r being
// `sequenceFps` (1 when absent). Fails with "Use 0.1–30 images per second.",
// "Choose a valid trim for the image sequence." or, above 60 frames, "Image
// sequences are limited to 60 frames. Shorten the trim or reduce images per
// second.".
std::vector<double> sequenceTimesOf(const SourceFacts& item, const OutputSettings& settings);

// "frame-0012-5-500s.webp": the 1-based frame number with at least four
// digits, the time with three decimals and "-" for the point, the format key.
std::string sequenceEntryName(std::size_t frameNumber, double seconds, OutputFormat format);

}  // namespace corvelo
