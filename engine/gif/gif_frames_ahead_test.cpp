#include "engine/gif/gif_frames_ahead.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace corvelo {
namespace {

// A picture one pixel wide whose height carries the frame's number.
Canvas numbered(double seconds) { return Canvas(1, static_cast<int>(seconds) + 1); }

TEST(GifFramesAhead, HandsOverFramesInOrderFromAThreadOfItsOwn) {
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<double> asked;
  std::atomic<bool> elsewhere = true;
  const GifFrameStages stages = [&](double seconds, const std::function<bool()>&) -> GifFrameFinish {
    asked.push_back(seconds);
    if (std::this_thread::get_id() == caller) elsewhere = false;
    return [seconds] { return numbered(seconds); };
  };
  std::vector<int> heights;
  {
    GifFramesAhead ahead(stages, {0, 1, 2, 3, 4, 5, 6}, 2);
    for (int k = 0; k < 7; ++k) heights.push_back(ahead.next()().height());
    EXPECT_THROW(ahead.next(), std::logic_error) << "nothing is left";
  }
  EXPECT_EQ(heights, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(asked, (std::vector<double>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(elsewhere);
}

TEST(GifFramesAhead, AFailedFirstStepReachesTheExportAfterTheFramesBeforeIt) {
  const GifFrameStages stages = [](double seconds, const std::function<bool()>&) -> GifFrameFinish {
    if (seconds == 2) throw std::runtime_error("no frame at 2");
    return [seconds] { return numbered(seconds); };
  };
  GifFramesAhead ahead(stages, {0, 1, 2, 3}, 3);
  EXPECT_EQ(ahead.next()().height(), 1);
  EXPECT_EQ(ahead.next()().height(), 2);
  EXPECT_THROW(ahead.next(), std::runtime_error);
}

// An export that stops early (cancelled, or failed on a frame) leaves at
// once: the thread works no further than the frames it may keep waiting.
TEST(GifFramesAhead, StopsWorkingAheadWhenTheExportLeaves) {
  std::atomic<int> started = 0;
  const GifFrameStages stages = [&](double seconds, const std::function<bool()>&) -> GifFrameFinish {
    ++started;
    return [seconds] { return numbered(seconds); };
  };
  {
    std::vector<double> times(1000);
    for (std::size_t k = 0; k < times.size(); ++k) times[k] = static_cast<double>(k);
    GifFramesAhead ahead(stages, times, 3);
    ahead.next();
    ahead.next();
  }
  EXPECT_LE(started.load(), 2 + 3 + 1);
}

// The first step can ask whether frames are waiting for the export: true
// while one it made has not been taken, false once the export took all.
TEST(GifFramesAhead, TellsTheFirstStepWhetherTheExportIsBehind) {
  std::promise<void> firstTwoChecked;
  std::promise<void> firstTwoTaken;
  std::shared_future<void> taken = firstTwoTaken.get_future().share();
  std::vector<bool> behind;
  const GifFrameStages stages = [&](double seconds, const std::function<bool()>& exportBehind) -> GifFrameFinish {
    if (seconds == 2) taken.wait();
    behind.push_back(exportBehind());
    if (seconds == 1) firstTwoChecked.set_value();
    return [seconds] { return numbered(seconds); };
  };
  GifFramesAhead ahead(stages, {0, 1, 2}, 3);
  firstTwoChecked.get_future().wait();
  ahead.next();
  ahead.next();
  firstTwoTaken.set_value();
  ahead.next();
  EXPECT_EQ(behind, (std::vector<bool>{false, true, false}));
}

}  // namespace
}  // namespace corvelo
