/*
 * Encodes synthetic tones through Mp3Worker on its real thread and checks the bytes, the progress
 * reports, the error sentences and cancellation. encodeTone() plays the caller: it builds a block,
 * hands it to add(), and ends with finish(), collecting what the sink receives. mp3FailureOf()
 * turns a thrown Failure into its text so that the sentences can be compared.
 */
#include "engine/workers/mp3_worker.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "engine/failure.hpp"
#include "engine/mp3/mp3_check.hpp"

namespace corvelo {
namespace {

using namespace std::chrono_literals;

// `frames` frames of a tone, handed over in blocks of kMp3BlockFrames; the
// bytes as they were passed on.
Bytes encodeTone(int channels, int rate, std::int64_t frames, const ProgressCallback& onProgress = {},
                 const CancelToken& cancel = CancelToken(), std::chrono::milliseconds timeout = kMp3EncodeTimeout) {
  Bytes out;
  // The sink runs on this thread, inside add() and finish(), so `out` needs no lock.
  Mp3Worker worker({channels, rate, 128, frames},
                   [&](std::span<const std::uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); },
                   onProgress, cancel, timeout);
  for (std::int64_t first = 0; first < frames; first += kMp3BlockFrames) {
    std::vector<std::vector<float>> block;
    for (int c = 0; c < channels; ++c) {
      // The last block takes what is left: 40000 frames make blocks of 18432, 18432 and 3136.
      auto& samples = block.emplace_back(static_cast<std::size_t>(std::min<std::int64_t>(kMp3BlockFrames, frames - first)));
      for (std::size_t i = 0; i < samples.size(); ++i) {
        // The phase counts from the start of the tone, not of the block, so block edges leave no
        // jump.
        samples[i] = static_cast<float>(0.3 * std::sin(0.05 * static_cast<double>(first + static_cast<std::int64_t>(i)) * (c + 1)));
      }
    }
    worker.add(std::move(block));
  }
  worker.finish();
  return out;
}

template <typename Run>
std::string mp3FailureOf(Run run) {
  try {
    run();
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "no failure";
}

TEST(Mp3Worker, PassesOnEveryByteAndReportsProgressPerBlock) {
  std::vector<double> reports;
  const Bytes mp3 = encodeTone(2, 44100, 40000, [&](double p) { reports.push_back(p); });
  // finish() returns only after the worker has ended, so nothing is still adding to `reports`
  // here.
  EXPECT_EQ(reports, (std::vector<double>{18432.0 / 40000, 36864.0 / 40000, 1.0}));
  // About 0.9 s at 128 kb/s; the flush adds the last frames, and nothing is lost on the way.
  EXPECT_GT(mp3.size(), 12000u);
  EXPECT_LT(mp3.size(), 20000u);
  EXPECT_NEAR(decodedSeconds(mp3), 40000.0 / 44100, 0.1);
}

TEST(Mp3Worker, AnswersFailuresAsErrorTextAndTimesOut) {
  EXPECT_EQ(mp3FailureOf([] {
              Mp3Worker worker({2, 44100, 128, 1000}, {}, {}, CancelToken());
              worker.add({std::vector<float>(1000), std::vector<float>(10)});
            }),
            "MP3 input must be one or two channels of equal length.");
  EXPECT_EQ(mp3FailureOf([] { Mp3Worker worker({3, 44100, 128, 1000}, {}, {}, CancelToken()); }),
            "MP3 input must be one or two channels of equal length.");
  // The deadline runs from construction, so building the first block already counts against the 1
  // ms.
  EXPECT_EQ(mp3FailureOf([] { encodeTone(2, 48000, 48000 * 120, {}, CancelToken(), 1ms); }), "MP3 encoding timed out.");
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
    encodeTone(2, 48000, 48000 * 60, onProgress, cancel);
    FAIL() << "not cancelled";
  } catch (const Cancelled& cancelled) {
    EXPECT_STREQ(cancelled.what(), "Aborted");
  }
  // By now unwinding has destroyed the worker object, whose destructor clears the progress
  // callback.
  returned = true;
  const int seen = reports.load();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(reports.load(), seen);
  // The full tone would give 157 reports (2880000 / 18432, rounded up), so a small count shows
  // that encoding stopped early.
  EXPECT_LT(seen, 10);
}

}  // namespace
}  // namespace corvelo
