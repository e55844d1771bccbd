#pragma once
// The read-back of a produced audio or video file: it must decode, and its
// tracks and duration must be what the job asked for.
#include <cstdint>
#include <span>
#include <string>

#include "engine/probe/media_inspection.hpp"
#include "engine/transcode/transcode_job.hpp"

namespace corvelo {

struct DecodeCheck {
  bool videoDecoded = false;
  bool audioDecoded = false;
};

// Decodes the first frame of the primary video track and the first block of
// the primary audio track. Fails with "Output video could not be decoded.",
// "Output audio could not be decoded." or "Output has no media tracks.".
DecodeCheck verifyOutputDecodes(std::span<const std::uint8_t> bytes);

// Channel count, sample rate and display size against the job's requests,
// in that order, each with its own message.
void checkOutputTracks(const MediaInspection& output, const TranscodeJob& job);

// Fails with "Duration mismatch: expected {expected}, received {received}"
// when they are more than 0.15 s apart.
void checkOutputDuration(double expected, double received);

// The shortest decimal text that reads back as the same number ("10", "9.98").
std::string shortestDecimal(double value);

}  // namespace corvelo
