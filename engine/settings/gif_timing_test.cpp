/*
 * Checks both GIF timing functions at the edges of their ranges and the exact text of their
 * failures, which failureOf hands back for comparison.
 */
#include "engine/settings/gif_timing.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/failure.hpp"
#include "engine/test_failure.hpp"

namespace corvelo {
namespace {

using test::failureOf;

TEST(GifTiming, FrameRateIsAWholeNumberFrom1To30) {
  OutputSettings settings;
  // Untouched settings must give 10 frames per second.
  EXPECT_EQ(gifFrameRate(settings), 10);
  for (double fps : {1.0, 30.0}) {
    settings.gifFps = fps;
    EXPECT_EQ(gifFrameRate(settings), fps);
  }
  // Just below and just above the range, a fraction inside it, and a value that is not a number.
  for (double fps : {0.0, 31.0, 12.5, std::nan("")}) {
    settings.gifFps = fps;
    EXPECT_EQ(failureOf([&] { gifFrameRate(settings); }),
              "GIF frame rate must be an integer from 1 to 30.")
        << fps;
  }
}

TEST(GifTiming, LoopCountPerChoice) {
  struct Case {
    const char* loop;
    double repeat;
    std::optional<int> count;  // nothing: play once
  };
  // A repeat of 0 is accepted here because only "repeat" reads it.
  const Case accepted[] = {
      {"forever", 0, 0}, {"once", 0, std::nullopt}, {"repeat", 1, 1}, {"repeat", 100, 100}};
  for (const Case& c : accepted) {
    OutputSettings settings;
    settings.gifLoop = c.loop;
    settings.gifRepeat = c.repeat;
    EXPECT_EQ(gifLoopCount(settings), c.count) << c.loop << " " << c.repeat;
  }
  // The count is a filler in these rows, as a refused call returns none. "twice" has a valid
  // repeat, so its refusal comes from the unknown choice.
  const Case refused[] = {{"repeat", 0, 0}, {"repeat", 101, 0}, {"repeat", 2.5, 0}, {"twice", 2, 0}};
  for (const Case& c : refused) {
    OutputSettings settings;
    settings.gifLoop = c.loop;
    settings.gifRepeat = c.repeat;
    EXPECT_EQ(failureOf([&] { gifLoopCount(settings); }), "GIF repeat count must be 1–100.")
        << c.loop << " " << c.repeat;
  }
}

}  // namespace
}  // namespace corvelo
