#include "engine/workers/mp3_worker.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "engine/failure.hpp"

namespace corvelo {
namespace {

using namespace std::chrono_literals;

Mp3WorkerRequest tone(int channels, int rate, std::size_t frames, int bitrate = 128) {
  Mp3WorkerRequest request{rate, bitrate, {}};
  for (int c = 0; c < channels; ++c) {
    auto& samples = request.channels.emplace_back(frames);
    for (std::size_t i = 0; i < frames; ++i) samples[i] = static_cast<float>(0.3 * std::sin(0.05 * i * (c + 1)));
  }
  return request;
}

std::string failureOf(Mp3WorkerRequest request, std::chrono::milliseconds timeout = kMp3EncodeTimeout) {
  try {
    runMp3Worker(std::move(request), {}, CancelToken(), timeout);
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "no failure";
}

TEST(Mp3Worker, ReportsProgressPerBlockOfEncodedFrames) {
  std::vector<double> reports;
  const Bytes mp3 = runMp3Worker(tone(2, 44100, 40000), [&](double p) { reports.push_back(p); }, CancelToken());
  EXPECT_EQ(reports, (std::vector<double>{18432.0 / 40000, 36864.0 / 40000, 1.0}));
  // About 0.9 s at 128 kb/s; the flush adds the last frames.
  EXPECT_GT(mp3.size(), 12000u);
  EXPECT_LT(mp3.size(), 20000u);
}

TEST(Mp3Worker, AnswersFailuresAsErrorTextAndTimesOut) {
  Mp3WorkerRequest uneven = tone(2, 44100, 1000);
  uneven.channels[1].resize(10);
  EXPECT_EQ(failureOf(std::move(uneven)), "MP3 input must be one or two channels of equal length.");
  EXPECT_EQ(failureOf(tone(2, 48000, 48000 * 120), 1ms), "MP3 encoding timed out.");
}

TEST(Mp3Worker, CancellationEndsTheWaitAndSilencesProgress) {
  CancelToken cancel;
  std::atomic<int> reports = 0;
  std::atomic<bool> returned = false;
  const auto onProgress = [&](double) {
    EXPECT_FALSE(returned.load()) << "progress after the call returned";
    if (++reports == 2) cancel.cancel();
  };
  try {
    runMp3Worker(tone(2, 48000, 48000 * 60), onProgress, cancel);
    FAIL() << "not cancelled";
  } catch (const Cancelled& cancelled) {
    EXPECT_STREQ(cancelled.what(), "Aborted");
  }
  returned = true;
  const int seen = reports.load();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(reports.load(), seen);
  EXPECT_LT(seen, 10);
}

}  // namespace
}  // namespace corvelo
