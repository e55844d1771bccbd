#pragma once
// A cancellation flag shared between a running conversion and whoever may
// stop it. Copies share the same flag; raising it is idempotent and may
// happen from any thread. Waiters can ask to be told at once (onCancel).
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace corvelo {

class CancelToken {
 public:
  CancelToken() : state_(std::make_shared<State>()) {}

  void cancel() const {
    if (state_->flag.exchange(true)) return;
    std::vector<std::pair<int, std::function<void()>>> callbacks;
    {
      std::lock_guard lock(state_->mutex);
      callbacks.swap(state_->callbacks);
    }
    for (auto& [id, callback] : callbacks) callback();
  }
  bool cancelled() const noexcept { return state_->flag.load(std::memory_order_relaxed); }

  // Runs `callback` once when the token is cancelled, at once if it already
  // is. Answers an id for forget(), which a waiter calls when it stops waiting.
  int onCancel(std::function<void()> callback) const {
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->flag.load()) {
        const int id = ++state_->nextId;
        state_->callbacks.emplace_back(id, std::move(callback));
        return id;
      }
    }
    callback();
    return 0;
  }
  void forget(int id) const {
    std::lock_guard lock(state_->mutex);
    std::erase_if(state_->callbacks, [id](const auto& entry) { return entry.first == id; });
  }

 private:
  struct State {
    std::atomic<bool> flag{false};
    std::mutex mutex;
    int nextId = 0;
    std::vector<std::pair<int, std::function<void()>>> callbacks;
  };
  std::shared_ptr<State> state_;
};

// Receives progress as a fraction from 0 to 1.
using ProgressCallback = std::function<void(double)>;

}  // namespace corvelo
