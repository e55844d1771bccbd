/*
 * Runs a producer thread that fills a bounded queue, ready_, which next() empties. One mutex
 * guards the queue, the failure and the stop flag, and one condition variable serves both sides.
 */
#include "engine/gif/gif_frames_ahead.hpp"

#include <stdexcept>
#include <utility>

namespace corvelo {

GifFramesAhead::GifFramesAhead(const GifFrameStages& stages, std::vector<double> times, std::size_t depth)
    : stages_(stages), times_(std::move(times)), depth_(depth < 1 ? 1 : depth), worker_([this] { run(); }) {}

GifFramesAhead::~GifFramesAhead() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

GifFrameFinish GifFramesAhead::next() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !ready_.empty() || failure_; });
  // Queued frames go out before the failure, which stays set, so later calls throw again.
  if (ready_.empty()) std::rethrow_exception(failure_);
  GifFrameFinish finish = std::move(ready_.front());
  ready_.pop_front();
  lock.unlock();
  changed_.notify_all();
  return finish;
}

bool GifFramesAhead::exportBehind() {
  std::lock_guard lock(mutex_);
  return !ready_.empty();
}

void GifFramesAhead::run() {
  const std::function<bool()> behind = [this] { return exportBehind(); };
  for (const double time : times_) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || ready_.size() < depth_; });
      if (stopping_) return;
    }
    try {
      // Runs without the lock: the stage may call exportBehind, which takes the same mutex.
      GifFrameFinish finish = stages_(time, behind);
      std::lock_guard lock(mutex_);
      ready_.push_back(std::move(finish));
    } catch (...) {
      std::lock_guard lock(mutex_);
      failure_ = std::current_exception();
      changed_.notify_all();
      return;
    }
    changed_.notify_all();
  }
  // Asking past the last frame is the caller's mistake; say so rather than wait.
  std::lock_guard lock(mutex_);
  failure_ = std::make_exception_ptr(std::logic_error("no GIF frame is left to take"));
  changed_.notify_all();
}

}  // namespace corvelo
