#pragma once
// A fixed set of threads for blocking work (file reads, conversions) so that
// neither the channel nor the core thread ever waits on it.
#include <functional>
#include <memory>

namespace corvelo {

class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads);
  ~WorkerPool();  // finishes queued work, then joins
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void run(std::function<void()> work);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvelo
