#pragma once
// The first steps of a GIF's frames, taken in order on a thread of their own
// a few frames ahead of the export, which takes each one's second step.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/image/canvas.hpp"

namespace corvelo {

// Draws the output picture at a time in two steps: the first runs on the
// thread that works ahead, one frame at a time and in order; the second,
// which it hands back, runs on the export's thread. `exportBehind` tells,
// when asked, whether frames are waiting for the export: the first step had
// better do as much of the work as it can then.
using GifFrameFinish = std::function<Canvas()>;
using GifFrameStages = std::function<GifFrameFinish(double seconds, const std::function<bool()>& exportBehind)>;

class GifFramesAhead {
 public:
  // Starts on the frames at `times`, keeping at most `depth` finished first
  // steps waiting.
  GifFramesAhead(const GifFrameStages& stages, std::vector<double> times, std::size_t depth);
  // Stops after the first step in hand and waits for it.
  ~GifFramesAhead();
  GifFramesAhead(const GifFramesAhead&) = delete;
  GifFramesAhead& operator=(const GifFramesAhead&) = delete;

  // The next frame's second step, once its first is done; throws what that
  // first step threw.
  GifFrameFinish next();

 private:
  void run();
  bool exportBehind();

  const GifFrameStages& stages_;
  const std::vector<double> times_;
  const std::size_t depth_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<GifFrameFinish> ready_;
  std::exception_ptr failure_;
  bool stopping_ = false;
  std::thread worker_;  // last: started once everything above is in place
};

}  // namespace corvelo
