#pragma once
// The MP3 worker: one thread per encode runs LAME over float samples handed
// to it, reports progress block by block and answers the whole MP3 file.
#include <chrono>
#include <vector>

#include "engine/bytes.hpp"
#include "engine/transcode/cancel_token.hpp"

namespace corvelo {

struct Mp3WorkerRequest {
  int rate = 0;     // Hz, of the input and of the MP3
  int bitrate = 0;  // kb/s, constant
  // One or two channels of samples in −1..1, all of the same length.
  std::vector<std::vector<float>> channels;
};

// Frames handed to the encoder per step: sixteen MPEG-1 Layer III frames.
inline constexpr int kMp3BlockFrames = 1152 * 16;
inline constexpr std::chrono::milliseconds kMp3EncodeTimeout{90000};

// The worker's own work, on the calling thread: encodes block by block,
// reporting min(1, (i + block) ÷ length) after each, and stops with
// Cancelled("Aborted") between blocks once `stop` is raised.
Bytes encodeMp3Samples(const Mp3WorkerRequest& request, const ProgressCallback& onProgress, const CancelToken& stop);

// Runs encodeMp3Samples on a worker thread of its own and waits for it. The
// request is handed over, never copied. Fails with "MP3 encoding timed out."
// after `timeout`, with Cancelled("Aborted") as soon as `cancel` is raised,
// with "Error: " + the encoder's message when encoding fails, and with
// "MP3 worker failed." when the worker breaks down without one. `onProgress`
// is called on the worker thread, and never after this returns.
Bytes runMp3Worker(Mp3WorkerRequest request, const ProgressCallback& onProgress, const CancelToken& cancel,
                   std::chrono::milliseconds timeout = kMp3EncodeTimeout);

}  // namespace corvelo
