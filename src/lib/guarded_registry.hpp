#pragma once
// A registry's state behind its one lock. A deliberate Failure leaves the
// registry as it was; any other exception escaping while the lock is held
// means the state may be half-changed, so the registry turns unavailable for
// the rest of the process and every later use fails with `unavailableText`.
#include <mutex>
#include <string>
#include <utility>

#include "engine/failure.hpp"

namespace corvelo {

template <class State>
class GuardedRegistry {
 public:
  explicit GuardedRegistry(std::string unavailableText)
      : unavailableText_(std::move(unavailableText)) {}

  // Runs fn(state) under the lock; throws the unavailable text when poisoned.
  template <class Fn>
  auto with(Fn&& fn) {
    std::lock_guard lock(mutex_);
    if (!available_) throw Failure(unavailableText_);
    try {
      return std::forward<Fn>(fn)(state_);
    } catch (const Failure&) {
      throw;
    } catch (...) {
      available_ = false;
      throw;
    }
  }

  bool available() {
    std::lock_guard lock(mutex_);
    return available_;
  }

 private:
  std::mutex mutex_;
  bool available_ = true;
  std::string unavailableText_;
  State state_{};
};

}  // namespace corvelo
