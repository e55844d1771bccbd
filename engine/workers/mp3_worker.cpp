#include "engine/workers/mp3_worker.hpp"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include "engine/failure.hpp"
#include "engine/mp3/lame_encoder.hpp"
#include "engine/workers/codec_worker.hpp"

namespace corvelo {
namespace {

// Passes the worker's progress to the caller's callback for as long as the
// caller waits; detach() waits for a report in flight and silences the rest.
class ProgressRelay {
 public:
  explicit ProgressRelay(const ProgressCallback* target) : target_(target) {}
  void post(double fraction) {
    std::lock_guard lock(mutex_);
    if (target_ && *target_) (*target_)(fraction);
  }
  void detach() {
    std::lock_guard lock(mutex_);
    target_ = nullptr;
  }

 private:
  std::mutex mutex_;
  const ProgressCallback* target_;
};

struct DetachOnExit {
  std::shared_ptr<ProgressRelay> relay;
  ~DetachOnExit() { relay->detach(); }
};

}  // namespace

Bytes encodeMp3Samples(const Mp3WorkerRequest& request, const ProgressCallback& onProgress, const CancelToken& stop) {
  const auto& channels = request.channels;
  if (channels.empty() || channels.size() > 2 || channels.front().size() != channels.back().size()) {
    throw Failure("MP3 input must be one or two channels of equal length.");
  }
  LameEncoder encoder(static_cast<int>(channels.size()), request.rate, request.bitrate);
  const std::size_t length = channels.front().size();
  const float* left = channels.front().data();
  const float* right = channels.back().data();

  Bytes out;
  // Constant bitrate: the size is known to within a few frames.
  const double seconds = request.rate > 0 ? static_cast<double>(length) / request.rate : 0;
  out.reserve(static_cast<std::size_t>(seconds * request.bitrate * 125) + 16384);
  for (std::size_t i = 0; i < length; i += kMp3BlockFrames) {
    if (stop.cancelled()) throw Cancelled("Aborted");
    const auto count = static_cast<int>(std::min<std::size_t>(kMp3BlockFrames, length - i));
    encoder.encode(left + i, right + i, count, out);
    if (onProgress) onProgress(std::min(1.0, static_cast<double>(i + kMp3BlockFrames) / static_cast<double>(length)));
  }
  encoder.flush(out);
  return out;
}

Bytes runMp3Worker(Mp3WorkerRequest request, const ProgressCallback& onProgress, const CancelToken& cancel,
                   std::chrono::milliseconds timeout) {
  const DetachOnExit relay{std::make_shared<ProgressRelay>(&onProgress)};
  auto handed = std::make_shared<const Mp3WorkerRequest>(std::move(request));
  auto work = [handed, progress = relay.relay](const CancelToken& stop) -> Bytes {
    try {
      return encodeMp3Samples(*handed, [&progress](double fraction) { progress->post(fraction); }, stop);
    } catch (const Cancelled&) {
      throw;
    } catch (const Failure&) {
      // The sentence passes through as it is: the screen adds its own "Error: ".
      throw;
    } catch (...) {
      throw Failure("MP3 worker failed.");
    }
  };
  handed.reset();
  try {
    return runOnCodecWorker<Bytes>(std::move(work), timeout, cancel, "MP3 encoding timed out.");
  } catch (const std::system_error&) {
    // No thread could be started for the worker.
    throw Failure("MP3 worker failed.");
  }
}

}  // namespace corvelo
