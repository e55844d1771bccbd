#pragma once
// The MP3 worker: LAME runs on a thread of its own and encodes blocks of
// float samples as the caller hands them over, while the caller goes on
// decoding the source and reading the encoded bytes back. Progress is
// reported block by block.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "engine/bytes.hpp"
#include "engine/transcode/cancel_token.hpp"

namespace corvelo {

// Frames handed to the encoder per step: sixteen MPEG-1 Layer III frames.
inline constexpr int kMp3BlockFrames = 1152 * 16;
inline constexpr std::chrono::milliseconds kMp3EncodeTimeout{90000};

class Mp3Worker {
 public:
  struct Format {
    int channels = 0;          // one or two
    int rate = 0;              // Hz, of the input and of the MP3
    int bitrate = 0;           // kb/s, constant
    std::int64_t frames = 0;   // frames to come, for progress
  };
  // Receives the encoded bytes in order, on the caller's thread.
  using BytesSink = std::function<void(std::span<const std::uint8_t>)>;

  // Starts the worker. `onProgress` gets min(1, frames encoded ÷ frames)
  // after each block, on the worker thread, and never after this object is
  // gone. The whole encode must end within `timeout`.
  Mp3Worker(Format format, BytesSink onBytes, ProgressCallback onProgress, const CancelToken& cancel,
            std::chrono::milliseconds timeout = kMp3EncodeTimeout);
  // Tells a worker that is still encoding to stop.
  ~Mp3Worker();
  Mp3Worker(const Mp3Worker&) = delete;
  Mp3Worker& operator=(const Mp3Worker&) = delete;

  // Hands over the next block, a vector of samples in −1..1 per channel, all
  // of one length. Waits while the worker has a few blocks still to do, and
  // passes on the bytes it has made meanwhile.
  void add(std::vector<std::vector<float>> block);
  // No more blocks: waits for the rest of the encode and passes its bytes on.
  //
  // Both fail with "MP3 encoding timed out." once `timeout` has passed, with
  // Cancelled("Aborted") as soon as `cancel` is raised, with the encoder's
  // sentence when encoding fails, and with "MP3 worker failed." when the
  // worker breaks down without one.
  void finish();

  struct Shared;

 private:
  void waitUntil(const std::function<bool()>& ready);
  void passOnBytes();

  std::shared_ptr<Shared> shared_;
  BytesSink onBytes_;
  CancelToken cancel_;
  int subscription_ = 0;
  std::chrono::steady_clock::time_point deadline_;
};

}  // namespace corvelo
