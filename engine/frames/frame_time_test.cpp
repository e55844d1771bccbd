/*
 * Checks the choice of a frame time against a table of settings and source facts, then the text of
 * its label. Each row is laid over the same ten-second source and one to nine second trim, and
 * expects either a time or a Failure with an exact sentence.
 */
#include "engine/frames/frame_time.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "engine/failure.hpp"
#include "engine/settings/test_sources.hpp"

namespace corvelo {
namespace {

// Written out again here, so that a change of wording in the engine makes these tests fail.
constexpr const char* kNumberMessage = "Choose a non-negative frame number and a source with known frame rate.";
constexpr const char* kTimeMessage = "Choose a frame time within the source video.";

// Rows are filled by position, and neighbouring fields share a type: swapping two of the numbers
// would still compile and test something else.
struct Case {
  const char* what;
  std::optional<std::string> position;
  std::optional<double> frameTime;
  std::optional<double> frameNumber;
  std::optional<double> frameRate;
  std::optional<double> cursor;
  double expected;             // when no message
  // Rows that leave this out expect a time; where it is set, `expected` is not looked at.
  const char* message = nullptr;
};

// The first two rows carry a typed time and a frame number that must be ignored: using them would
// give 7 or 3 / 24 = 0.125 instead of 4.25.
TEST(FrameTimeOf, FollowsTheFramePositionRule) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  // Every source lasts 10 s.
  const Case cases[] = {
      {"absent position takes the cursor", std::nullopt, 7, 3, 24, 4.25, 4.25},
      {"preview takes the cursor", "preview", 7, 3, 24, 4.25, 4.25},
      {"typed time", "time", 2.5, std::nullopt, std::nullopt, 4.25, 2.5},
      {"time absent falls back to the cursor", "time", std::nullopt, std::nullopt, std::nullopt, 4.25, 4.25},
      {"frame 48 at 24 fps", "number", std::nullopt, 48, 24, 0, 2.0},
      {"frame 0", "number", std::nullopt, 0, 29.97, 5, 0},
      {"unknown frame rate", "number", std::nullopt, 48, std::nullopt, 0, 0, kNumberMessage},
      {"zero frame rate", "number", std::nullopt, 48, 0, 0, 0, kNumberMessage},
      {"no frame number", "number", std::nullopt, std::nullopt, 24, 0, 0, kNumberMessage},
      {"negative frame number", "number", std::nullopt, -1, 24, 0, 0, kNumberMessage},
      {"fractional frame number", "number", std::nullopt, 2.5, 24, 0, 0, kNumberMessage},
      {"NaN frame number", "number", std::nullopt, nan, 24, 0, 0, kNumberMessage},
      {"frame past the end", "number", std::nullopt, 240, 24, 0, 0, kTimeMessage},
      {"time equal to the duration", "time", 10, std::nullopt, std::nullopt, 0, 0, kTimeMessage},
      {"time just before the end", "time", 9.999, std::nullopt, std::nullopt, 0, 9.999},
      {"negative time", "time", -0.5, std::nullopt, std::nullopt, 0, 0, kTimeMessage},
      {"infinite time", "time", inf, std::nullopt, std::nullopt, 0, 0, kTimeMessage},
      {"NaN time", "time", nan, std::nullopt, std::nullopt, 0, 0, kTimeMessage},
      {"cursor at the end", "preview", std::nullopt, std::nullopt, std::nullopt, 10, 0, kTimeMessage},
      {"no cursor takes the start", "preview", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1},
      {"no time and no cursor take the start", "time", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1},
  };
  for (const Case& c : cases) {
    // Built afresh for each row, so nothing set for one case reaches the next.
    SourceFacts item = test::videoSource(1280, 720);
    item.duration = 10;
    item.cursor = c.cursor;
    item.frameRate = c.frameRate;
    OutputSettings settings;
    settings.format = OutputFormat::png;
    // Differs from the cursors in the table, so the last two rows can get their 1 only from here.
    // The row at 9.999 s lies past the trim's end and still passes, because the limit is the
    // duration.
    settings.start = 1;
    settings.end = 9;
    settings.framePosition = c.position;
    settings.frameTime = c.frameTime;
    settings.frameNumber = c.frameNumber;
    if (c.message) {
      try {
        frameTimeOf(item, settings);
        // Reached only when nothing was thrown; it records the failure and lets the remaining rows
        // run.
        ADD_FAILURE() << c.what << ": no failure";
      } catch (const Failure& failure) {
        // Compares the characters, where EXPECT_EQ on two C strings would compare pointers.
        EXPECT_STREQ(failure.what(), c.message) << c.what;
      }
    } else {
      EXPECT_DOUBLE_EQ(frameTimeOf(item, settings), c.expected) << c.what;
    }
  }
}

TEST(FrameTimeLabel, ShowsTwoDecimalsAndUnit) {
  EXPECT_EQ(frameTimeLabel(1.5), "1.50 s");
  EXPECT_EQ(frameTimeLabel(0), "0.00 s");
  // Shows that the label rounds to the nearest hundredth; cutting off would give 12.34.
  EXPECT_EQ(frameTimeLabel(12.345678), "12.35 s");
}

}  // namespace
}  // namespace corvelo
