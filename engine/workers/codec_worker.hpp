#pragma once
// Codec workers: one short-lived thread per encode (WebP, AVIF, MP3). The
// caller waits for the answer, a time-out or its own cancellation, whichever
// comes first; a caller that stops waiting returns at once and the worker's
// late answer is dropped. The worker is told to stop through `stop`, which
// encoders with a progress hook can watch.
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "engine/failure.hpp"
#include "engine/transcode/cancel_token.hpp"

namespace corvelo {

template <class T>
T runOnCodecWorker(std::function<T(const CancelToken& stop)> work, std::chrono::milliseconds timeout,
                   const CancelToken& cancel, const std::string& timeoutText) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    bool cancelled = false;
  };
  auto shared = std::make_shared<Shared>();
  CancelToken stop;
  std::thread([shared, stop, work = std::move(work)] {
    std::optional<T> value;
    std::exception_ptr error;
    try {
      value.emplace(work(stop));
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard lock(shared->mutex);
    shared->value = std::move(value);
    shared->error = error;
    shared->done = true;
    shared->changed.notify_all();
  }).detach();

  const int subscription = cancel.onCancel([shared] {
    std::lock_guard lock(shared->mutex);
    shared->cancelled = true;
    shared->changed.notify_all();
  });
  std::unique_lock lock(shared->mutex);
  shared->changed.wait_for(lock, timeout, [&] { return shared->done || shared->cancelled; });
  const bool done = shared->done;
  const bool cancelled = shared->cancelled;
  lock.unlock();
  cancel.forget(subscription);
  if (!done) {
    stop.cancel();
    if (cancelled) throw Cancelled("Aborted");
    throw Failure(timeoutText);
  }
  if (shared->error) std::rethrow_exception(shared->error);
  return std::move(*shared->value);
}

}  // namespace corvelo
