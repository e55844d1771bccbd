/*
 * Checks the core loop against real threads and real timers: task order, jobs that hand their
 * result back, and cancellation. Each test blocks on a promise that the core thread fulfils, and
 * only then looks at what was recorded.
 */
#include "workspace/core.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "engine/failure.hpp"

namespace corvelo {
namespace {

TEST(Core, RunsTasksInOrderOnItsOwnThread) {
  Core core;
  std::promise<std::vector<int>> done;
  auto order = std::make_shared<std::vector<int>>();
  for (int i = 0; i < 5; ++i) {
    core.post([&core, order, i] {
      EXPECT_TRUE(core.onCoreThread());
      order->push_back(i);
    });
  }
  // Queued last, this task runs after the five others, so waiting for its promise also waits for
  // them.
  core.post([&done, order] { done.set_value(*order); });
  EXPECT_EQ(done.get_future().get(), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(core.onCoreThread());
}

TEST(Core, JobsRunElsewhereAndPostTheirOutcomeBack) {
  Core core;
  std::promise<std::pair<bool, int>> value;
  std::promise<std::string> failure;
  // The job answers -1 if it runs on the core thread, so 42 proves it ran elsewhere.
  core.runJob([&core] { return core.onCoreThread() ? -1 : 42; },
              [&core, &value](JobOutcome<int> outcome) {
                value.set_value({core.onCoreThread(), outcome.take()});
              });
  // The explicit int is needed because a lambda that only throws would return void, and
  // JobOutcome<void> cannot hold a value.
  core.runJob([]() -> int { throw Failure("The clip could not be read."); },
              [&failure](JobOutcome<int> outcome) {
                try {
                  outcome.take();
                  failure.set_value("no failure");
                } catch (const Failure& error) {
                  failure.set_value(error.what());
                }
              });
  EXPECT_EQ(value.get_future().get(), std::make_pair(true, 42));
  EXPECT_EQ(failure.get_future().get(), "The clip could not be read.");
}

TEST(Core, TimersRunInDeadlineOrderAndCancelledOnesNever) {
  Core core;
  auto order = std::make_shared<std::vector<int>>();
  std::promise<void> done;
  // Setting up inside one core task keeps the loop occupied, so no timer can fire before cancel()
  // is reached.
  core.post([&] {
    core.after(std::chrono::milliseconds(30), [order] { order->push_back(2); });
    TimerHandle cancelled = core.after(std::chrono::milliseconds(10), [order] { order->push_back(0); });
    core.after(std::chrono::milliseconds(5), [order] { order->push_back(1); });
    cancelled.cancel();
    EXPECT_FALSE(cancelled.pending());
    // This deadline lies after all the others, so a cancelled timer that still ran would have left
    // its 0 in the list.
    core.after(std::chrono::milliseconds(60), [&done] { done.set_value(); });
  });
  done.get_future().get();
  EXPECT_EQ(*order, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace corvelo
