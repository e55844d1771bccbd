#pragma once
// Converts one audio or video source held in memory into an MP4, WebM, M4A,
// Ogg or WAV file in memory: trimmed, resized, every kept track re-encoded,
// then read back and checked before it is returned.
#include <cstdint>
#include <functional>
#include <span>

#include "engine/bytes.hpp"
#include "engine/transcode/cancel_token.hpp"
#include "engine/transcode/transcode_job.hpp"
#include "engine/transcode/transcode_result.hpp"

namespace corvelo {

struct TranscodeCallbacks {
  ProgressCallback onProgress;  // fractions 0–1
  // Receives the conversion's token once it is prepared and before any media
  // is processed, so that the caller can cancel it from any thread.
  std::function<void(const CancelToken&)> onConversion;
  // The conversion's token; pass one in to hold the cancel switch from the start.
  CancelToken cancel;
};

// Fails with the job check's messages, the track and duration rules, the
// output checks, or Cancelled("Conversion has been canceled."). Nothing is
// returned unless the output has been read back and passed every check.
TranscodeResult transcodeMedia(std::span<const std::uint8_t> source, const TranscodeJob& job,
                               const TranscodeCallbacks& callbacks = {});
// The same for shared bytes, whose inspection is read once for all their
// conversions (see inspectMedia).
TranscodeResult transcodeMedia(const SharedBytes& source, const TranscodeJob& job,
                               const TranscodeCallbacks& callbacks = {});

}  // namespace corvelo
