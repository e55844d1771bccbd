#pragma once
// The processor cores a batch shares out: a conversion that runs several
// threads of its own (a video) takes every slot, a single-threaded one (a
// still, an MP3) takes one. Waiters are served in the order they came, so a
// video waiting for the cores is not passed by a stream of stills.
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "engine/transcode/cancel_token.hpp"

namespace corvelo {

class CoreSlots {
 public:
  explicit CoreSlots(int capacity);
  int capacity() const { return capacity_; }

  // Holds its slots until destroyed.
  class Lease {
   public:
    Lease(CoreSlots& slots, int weight) : slots_(&slots), weight_(weight) {}
    Lease(Lease&& other) noexcept : slots_(other.slots_), weight_(other.weight_) { other.slots_ = nullptr; }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Lease& operator=(Lease&&) = delete;
    ~Lease();

   private:
    CoreSlots* slots_;
    int weight_;
  };

  // Waits for `weight` slots (at most all of them) and this caller's turn.
  // Throws Cancelled when the token is raised while waiting.
  Lease acquire(int weight, const CancelToken& cancel);

 private:
  void release(int weight);

  const int capacity_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int free_;
  std::uint64_t nextTicket_ = 0;
  std::uint64_t serving_ = 0;
};

}  // namespace corvelo
