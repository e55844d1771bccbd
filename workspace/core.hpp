#pragma once
// The core thread: one event loop that owns all workspace state. Everything
// that changes that state runs here; heavy work runs as jobs on the job
// threads and posts its result back.
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "engine/jobs/worker_pool.hpp"

namespace corvelo {

template <class T>
struct JobOutcome {
  std::optional<T> value;
  std::exception_ptr error;
  // The value, or the job's exception rethrown.
  T take() {
    if (error) std::rethrow_exception(error);
    return std::move(*value);
  }
};

// A task scheduled on the core loop for later. Cancel it on the core thread;
// a cancelled task never runs. Dropping the handle does not cancel it.
class TimerHandle {
 public:
  void cancel();
  bool pending() const { return state_ && !*state_; }

 private:
  friend class Core;
  std::shared_ptr<bool> state_;  // true once cancelled or run
};

class Core {
 public:
  Core();
  ~Core();  // stops the loop and waits for running jobs
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  // Runs `task` on the core thread, after what is already queued.
  void post(std::function<void()> task);
  bool onCoreThread() const;

  // Runs `task` on the core thread once `delay` has passed.
  TimerHandle after(std::chrono::milliseconds delay, std::function<void()> task);

  // Runs `work` on a job thread, then `done` with its outcome on the core thread.
  template <class Work, class Done>
  void runJob(Work work, Done done) {
    using T = decltype(work());
    auto shared = std::make_shared<std::pair<Work, Done>>(std::move(work), std::move(done));
    ++running_;
    jobs_.run([this, shared] {
      auto outcome = std::make_shared<JobOutcome<T>>();
      try {
        outcome->value.emplace(shared->first());
      } catch (...) {
        outcome->error = std::current_exception();
      }
      post([this, shared, outcome]() mutable {
        shared->second(std::move(*outcome));
        outcome.reset();
        shared.reset();
        jobHandled();
      });
    });
  }

  // Runs `work` on a job thread once no job is running and every result
  // was handled (and let go): at once when none runs.
  void afterJobs(std::function<void()> work);

 private:
  struct Loop;
  void jobHandled();

  std::unique_ptr<Loop> loop_;
  std::atomic<int> running_{0};
  std::mutex idleMutex_;  // guards idleWork_, which job results and callers share
  std::vector<std::function<void()>> idleWork_;
  WorkerPool jobs_;
};

}  // namespace corvelo
