#include "engine/workers/codec_worker.hpp"

#include <gtest/gtest.h>

#include <future>

namespace corvelo {
namespace {

using namespace std::chrono_literals;

TEST(CodecWorker, AnswersFailsTimesOutAndStopsWaitingOnCancel) {
  CancelToken never;
  EXPECT_EQ(runOnCodecWorker<int>([](const CancelToken&) { return 7; }, 5s, never, "late"), 7);
  EXPECT_THROW(runOnCodecWorker<int>([](const CancelToken&) -> int { throw Failure("bad"); }, 5s,
                                     never, "late"),
               Failure);

  // A worker that only ends when told to stop: the time-out answers, and the
  // worker is asked to stop.
  auto stopped = std::make_shared<std::promise<void>>();
  auto blocked = [stopped](const CancelToken& stop) {
    std::promise<void> wake;
    stop.onCancel([&wake] { wake.set_value(); });
    wake.get_future().wait();
    stopped->set_value();
    return 0;
  };
  try {
    runOnCodecWorker<int>(blocked, 50ms, never, "The encoder took too long.");
    FAIL() << "no time-out";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "The encoder took too long.");
  }
  EXPECT_EQ(stopped->get_future().wait_for(5s), std::future_status::ready);

  // Cancelling from another thread ends the wait at once, long before the
  // time-out, as the caller's own cancellation.
  CancelToken cancel;
  std::thread canceller([cancel] { cancel.cancel(); });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(runOnCodecWorker<int>(blocked, 60s, cancel, "late"), Cancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
  canceller.join();
}

}  // namespace
}  // namespace corvelo
