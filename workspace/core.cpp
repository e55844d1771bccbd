#include "workspace/core.hpp"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <iostream>
#include <thread>

namespace corvelo {

struct Core::Loop {
  Loop() : guard(asio::make_work_guard(context)) {
    thread = std::thread([this] {
      for (;;) {
        try {
          context.run();
          return;
        } catch (const std::exception& error) {
          // A task must report its own failures; keep the loop alive.
          std::cerr << "corvelo: core task failed: " << error.what() << "\n";
        }
      }
    });
  }
  asio::io_context context;
  asio::executor_work_guard<asio::io_context::executor_type> guard;
  std::thread thread;
};

// Jobs and the loop scale with the machine: the codecs use the cores themselves.
Core::Core() : loop_(std::make_unique<Loop>()), jobs_(2) {}

Core::~Core() {
  loop_->guard.reset();
  loop_->context.stop();
  if (loop_->thread.joinable()) loop_->thread.join();
}

void Core::post(std::function<void()> task) { asio::post(loop_->context, std::move(task)); }

TimerHandle Core::after(std::chrono::milliseconds delay, std::function<void()> task) {
  TimerHandle handle;
  handle.state_ = std::make_shared<bool>(false);
  auto timer = std::make_shared<asio::steady_timer>(loop_->context, delay);
  // The timer lives in its own completion handler; the loop drops it on shutdown.
  timer->async_wait([timer, done = handle.state_, task = std::move(task)](const std::error_code& error) {
    if (error || *done) return;
    *done = true;
    task();
  });
  return handle;
}

void TimerHandle::cancel() {
  if (state_) *state_ = true;
}

void Core::afterJobs(std::function<void()> work) {
  {
    std::lock_guard lock(idleMutex_);
    if (running_ > 0) {
      idleWork_.push_back(std::move(work));
      return;
    }
  }
  jobs_.run(std::move(work));
}

void Core::jobHandled() {
  std::vector<std::function<void()>> ready;
  {
    std::lock_guard lock(idleMutex_);
    if (--running_ > 0) return;
    ready.swap(idleWork_);
  }
  for (auto& work : ready) jobs_.run(std::move(work));
}

bool Core::onCoreThread() const { return std::this_thread::get_id() == loop_->thread.get_id(); }

}  // namespace corvelo
