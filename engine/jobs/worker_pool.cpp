/*
 * Runs functions on a fixed asio thread pool, which stays hidden behind Impl.
 */
#include "engine/jobs/worker_pool.hpp"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <iostream>

namespace corvelo {

struct WorkerPool::Impl {
  explicit Impl(unsigned threads) : pool(threads) {}
  asio::thread_pool pool;
};

WorkerPool::WorkerPool(unsigned threads) : impl_(std::make_unique<Impl>(threads)) {}

// Waits for work already posted, so whatever that work refers to must outlive the pool.
WorkerPool::~WorkerPool() { impl_->pool.join(); }

void WorkerPool::run(std::function<void()> work) {
  asio::post(impl_->pool, [work = std::move(work)] {
    // An exception leaving a pool thread would end the whole process.
    try {
      work();
    } catch (const std::exception& error) {
      // Work reports its own failures; anything escaping is a defect.
      std::cerr << "corvelo: background work failed: " << error.what() << "\n";
    }
  });
}

}  // namespace corvelo
