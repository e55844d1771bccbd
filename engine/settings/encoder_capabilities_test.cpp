#include "engine/settings/encoder_capabilities.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace corvelo {
namespace {

// This machine's FFmpeg carries libx264, libvpx, its own AAC encoder and
// libopus, so each must open with the probe's settings.
TEST(EncoderCapabilities, FindsTheEncodersOfThisMachine) {
  // Asked from several threads at once, each codec is opened once and all
  // callers get its answer.
  std::vector<EncoderCapabilities> seen(4);
  std::vector<std::thread> threads;
  for (auto& slot : seen) {
    threads.emplace_back([&slot] { slot = platformEncoderCapabilities(); });
  }
  for (auto& thread : threads) thread.join();
  for (const EncoderCapabilities& answer : seen) EXPECT_EQ(answer, seen.front());
  EXPECT_EQ(seen.front(), probeEncoders());

  const EncoderCapabilities& answer = seen.front();
  EXPECT_TRUE(answer.h264);
  EXPECT_TRUE(answer.vp9);
  EXPECT_TRUE(answer.aac);
  EXPECT_TRUE(answer.opus);
}

}  // namespace
}  // namespace corvelo
