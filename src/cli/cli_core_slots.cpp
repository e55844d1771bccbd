#include "src/cli/cli_core_slots.hpp"

#include <algorithm>

#include "engine/failure.hpp"

namespace corvelo {

CoreSlots::CoreSlots(int capacity) : capacity_(std::max(1, capacity)), free_(capacity_) {}

CoreSlots::Lease::~Lease() {
  if (slots_) slots_->release(weight_);
}

CoreSlots::Lease CoreSlots::acquire(int weight, const CancelToken& cancel) {
  weight = std::clamp(weight, 1, capacity_);
  // A raised token wakes every waiter; the lock orders the wake after the wait.
  const int wake = cancel.onCancel([this] {
    std::lock_guard lock(mutex_);
    changed_.notify_all();
  });
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = nextTicket_++;
  changed_.wait(lock, [&] { return cancel.cancelled() || (serving_ == ticket && free_ >= weight); });
  // The turn passes on whether this caller takes its slots or gives up.
  ++serving_;
  const bool cancelled = cancel.cancelled();
  if (!cancelled) free_ -= weight;
  changed_.notify_all();
  lock.unlock();
  cancel.forget(wake);
  if (cancelled) throw Cancelled("Cancelled");
  return Lease(*this, weight);
}

void CoreSlots::release(int weight) {
  std::lock_guard lock(mutex_);
  free_ += weight;
  changed_.notify_all();
}

}  // namespace corvelo
