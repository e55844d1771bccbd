#include "engine/workers/mp3_worker.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "engine/failure.hpp"
#include "engine/mp3/lame_encoder.hpp"

namespace corvelo {
namespace {

// Blocks handed over and not yet encoded, at most: enough to keep the
// encoder busy while the caller decodes, without holding the whole song.
constexpr std::size_t kBlocksAhead = 4;

}  // namespace

// What the caller and the worker thread share; the worker holds it too, so a
// caller that stops waiting leaves nothing behind that the worker still uses.
struct Mp3Worker::Shared {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::vector<std::vector<float>>> blocks;  // handed over, not yet encoded
  std::deque<Bytes> encoded;                           // made, not yet passed on
  bool noMoreBlocks = false;
  bool stop = false;       // the caller has gone or given up
  bool cancelled = false;  // the caller's token was raised
  bool done = false;       // the worker has ended, with `error` when it failed
  std::exception_ptr error;
  // Reports run under a lock of their own, so that one may raise the
  // caller's token, and the caller can wait for one in flight as it goes.
  std::mutex progressMutex;
  ProgressCallback onProgress;  // cleared when the caller goes
};

namespace {

void encodeBlocks(Mp3Worker::Shared& shared, const Mp3Worker::Format& format) {
  LameEncoder encoder(format.channels, format.rate, format.bitrate);
  std::int64_t encodedFrames = 0;
  for (;;) {
    std::vector<std::vector<float>> block;
    {
      std::unique_lock lock(shared.mutex);
      shared.changed.wait(lock, [&] { return shared.stop || !shared.blocks.empty() || shared.noMoreBlocks; });
      if (shared.stop) throw Cancelled("Aborted");
      if (shared.blocks.empty()) break;
      block = std::move(shared.blocks.front());
      shared.blocks.pop_front();
      shared.changed.notify_all();  // room for the next block
    }
    const std::size_t length = block.front().size();
    Bytes out;
    encoder.encode(block.front().data(), block.back().data(), static_cast<int>(length), out);
    encodedFrames += static_cast<std::int64_t>(length);
    {
      std::lock_guard lock(shared.mutex);
      shared.encoded.push_back(std::move(out));
      shared.changed.notify_all();
    }
    std::lock_guard lock(shared.progressMutex);
    if (shared.onProgress && format.frames > 0) {
      shared.onProgress(std::min(1.0, static_cast<double>(encodedFrames) / static_cast<double>(format.frames)));
    }
  }
  Bytes last;
  encoder.flush(last);
  std::lock_guard lock(shared.mutex);
  shared.encoded.push_back(std::move(last));
}

void runWorker(const std::shared_ptr<Mp3Worker::Shared>& shared, const Mp3Worker::Format& format) {
  std::exception_ptr error;
  try {
    encodeBlocks(*shared, format);
  } catch (const Cancelled&) {
    error = std::current_exception();
  } catch (const Failure&) {
    // The sentence passes through as it is: the screen adds its own "Error: ".
    error = std::current_exception();
  } catch (...) {
    error = std::make_exception_ptr(Failure("MP3 worker failed."));
  }
  std::lock_guard lock(shared->mutex);
  shared->error = error;
  shared->done = true;
  shared->changed.notify_all();
}

}  // namespace

Mp3Worker::Mp3Worker(Format format, BytesSink onBytes, ProgressCallback onProgress, const CancelToken& cancel,
                     std::chrono::milliseconds timeout)
    : shared_(std::make_shared<Shared>()),
      onBytes_(std::move(onBytes)),
      cancel_(cancel),
      deadline_(std::chrono::steady_clock::now() + timeout) {
  if (format.channels < 1 || format.channels > 2) {
    throw Failure("MP3 input must be one or two channels of equal length.");
  }
  shared_->onProgress = std::move(onProgress);
  try {
    std::thread([shared = shared_, format] { runWorker(shared, format); }).detach();
  } catch (const std::system_error&) {
    throw Failure("MP3 worker failed.");
  }
  subscription_ = cancel_.onCancel([shared = shared_] {
    std::lock_guard lock(shared->mutex);
    shared->cancelled = true;
    shared->changed.notify_all();
  });
}

Mp3Worker::~Mp3Worker() {
  cancel_.forget(subscription_);
  {
    // Waits for a progress report in flight; none comes after.
    std::lock_guard lock(shared_->progressMutex);
    shared_->onProgress = nullptr;
  }
  std::lock_guard lock(shared_->mutex);
  shared_->stop = true;
  shared_->changed.notify_all();
}

void Mp3Worker::add(std::vector<std::vector<float>> block) {
  if (block.empty() || block.size() > 2 || block.front().size() != block.back().size()) {
    throw Failure("MP3 input must be one or two channels of equal length.");
  }
  waitUntil([&] { return shared_->blocks.size() < kBlocksAhead; });
  std::lock_guard lock(shared_->mutex);
  shared_->blocks.push_back(std::move(block));
  shared_->changed.notify_all();
}

void Mp3Worker::finish() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->noMoreBlocks = true;
    shared_->changed.notify_all();
  }
  waitUntil([] { return false; });
}

// Passes on the bytes made so far until `ready` holds (under the lock) or
// the worker has ended, and fails as the header says.
void Mp3Worker::waitUntil(const std::function<bool()>& ready) {
  for (;;) {
    passOnBytes();
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait_until(lock, deadline_, [&] {
      return ready() || !shared_->encoded.empty() || shared_->done || shared_->cancelled;
    });
    if (shared_->cancelled) throw Cancelled("Aborted");
    if (std::chrono::steady_clock::now() >= deadline_) throw Failure("MP3 encoding timed out.");
    if (!shared_->encoded.empty()) continue;
    // The worker has ended only once its last bytes were passed on above.
    if (shared_->done && shared_->error) std::rethrow_exception(shared_->error);
    if (shared_->done || ready()) return;
  }
}

void Mp3Worker::passOnBytes() {
  std::deque<Bytes> made;
  {
    std::lock_guard lock(shared_->mutex);
    made.swap(shared_->encoded);
  }
  for (const Bytes& bytes : made) {
    if (onBytes_) onBytes_(bytes);
  }
}

}  // namespace corvelo
