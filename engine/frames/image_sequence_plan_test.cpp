/*
 * Checks the sequence rules on settings and source facts alone, without media files or drawing.
 * Small builders make a setting or a source that is valid unless a test changes it, so each case
 * isolates one rule. Refusals are compared by their full message, which also shows which of the
 * ordered checks fired.
 */
#include "engine/frames/image_sequence_plan.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "engine/failure.hpp"
#include "engine/settings/test_sources.hpp"

namespace corvelo {
namespace {

using testing::ElementsAre;
using testing::DoubleEq;

// Passing no rate leaves `sequenceFps` absent, which is how the default of 1 image per second is
// reached.
OutputSettings sequence(double start, double end, std::optional<double> fps) {
  OutputSettings settings;
  settings.format = OutputFormat::png;
  settings.imageMode = "sequence";
  settings.start = start;
  settings.end = end;
  settings.sequenceFps = fps;
  return settings;
}

SourceFacts clip(double duration) {
  SourceFacts item = test::videoSource(640, 360);
  item.duration = duration;
  return item;
}

// Success gives a marker text instead of an exception, so a case that is wrongly accepted shows up
// as a message mismatch.
std::string failureOf(const SourceFacts& item, const OutputSettings& settings) {
  try {
    sequenceTimesOf(item, settings);
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "(no failure)";
}

TEST(SequenceTimesOf, SamplesFromStartBeforeTheTrimEnd) {
  // 2 s at the default rate gives 0 and 1. The end, 2, is left out.
  EXPECT_THAT(sequenceTimesOf(clip(10), sequence(0, 2, std::nullopt)), ElementsAre(0, 1));
  EXPECT_THAT(sequenceTimesOf(clip(10), sequence(0, 2.5, 2)), ElementsAre(0, 0.5, 1, 1.5, 2));
  // 0.25 s × 30 is 7.5, rounded up to 8 frames, the last at 7 ÷ 30 s after the start.
  EXPECT_THAT(sequenceTimesOf(clip(10), sequence(1.25, 1.5, 30)),
              ElementsAre(DoubleEq(1.25), DoubleEq(1.25 + 1.0 / 30), DoubleEq(1.25 + 2.0 / 30),
                          DoubleEq(1.25 + 3.0 / 30), DoubleEq(1.25 + 4.0 / 30), DoubleEq(1.25 + 5.0 / 30),
                          DoubleEq(1.25 + 6.0 / 30), DoubleEq(1.25 + 7.0 / 30)));
  // (1.1 − 0.4) × 10 is 7.000000000000001 in binary: still exactly seven frames.
  EXPECT_EQ(sequenceTimesOf(clip(10), sequence(0.4, 1.1, 10)).size(), 7u);
  // 30 s × 2 is exactly 60, the largest count accepted.
  EXPECT_EQ(sequenceTimesOf(clip(30), sequence(0, 30, 2)).size(), 60u);
  // A tiny trim still gives its first frame; the end may pass the duration by 0.05 s.
  EXPECT_THAT(sequenceTimesOf(clip(10), sequence(9.99, 10.05, 0.1)), ElementsAre(9.99));
}

TEST(SequenceTimesOf, RefusesRatesTrimsAndLongSequences) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  const std::string rate = "Use 0.1–30 images per second.";
  const std::string trim = "Choose a valid trim for the image sequence.";
  const std::string frames = "Image sequences are limited to 60 frames. Shorten the trim or reduce images per second.";
  struct Case {
    OutputSettings settings;
    std::string message;
  };
  // Against a 30 s source: an end of 30.06 passes the 0.05 s allowance, while 30 s at 2.1 and 2.1
  // s at 30 both come to 63 frames. Rates are checked before trims and trims before the count, so
  // each row breaks only the rule it names.
  const Case cases[] = {
      {sequence(0, 2, 0.05), rate},     {sequence(0, 2, 30.5), rate}, {sequence(0, 2, nan), rate},
      {sequence(0, 2, inf), rate},      {sequence(0, 2, 0), rate},    {sequence(-1, 2, 1), trim},
      {sequence(2, 2, 1), trim},        {sequence(3, 2, 1), trim},    {sequence(0, 30.06, 1), trim},
      {sequence(nan, 2, 1), trim},      {sequence(0, inf, 1), trim},  {sequence(0, 30, 2.1), frames},
      {sequence(0, 2.1, 30), frames},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failureOf(clip(30), c.settings), c.message)
        << c.settings.start << "–" << c.settings.end << " at " << c.settings.sequenceFps.value_or(1);
  }
}

TEST(IsImageSequence, OnlyVideoItemsWithSequenceModeAndAPictureFormat) {
  OutputSettings settings = sequence(0, 2, 1);
  EXPECT_TRUE(isImageSequence(test::videoSource(640, 360), settings));
  EXPECT_TRUE(isImageSequence(test::animatedGif(100, 100), settings));
  EXPECT_FALSE(isImageSequence(test::stillImage(100, 100), settings));
  EXPECT_FALSE(isImageSequence(test::audioOnly(), settings));
  for (OutputFormat format : {OutputFormat::jpg, OutputFormat::webp, OutputFormat::avif}) {
    settings.format = format;
    EXPECT_TRUE(isImageSequence(test::videoSource(640, 360), settings)) << formatKey(format);
  }
  // For gif and mp4 the source and mode still qualify, so the format alone turns them down.
  for (OutputFormat format : {OutputFormat::ico, OutputFormat::gif, OutputFormat::mp4}) {
    settings.format = format;
    EXPECT_FALSE(isImageSequence(test::videoSource(640, 360), settings)) << formatKey(format);
  }
  // Back to a format that qualifies, so only the mode can make the answers below false.
  settings.format = OutputFormat::png;
  for (std::optional<std::string> mode : {std::optional<std::string>("single"), std::optional<std::string>()}) {
    settings.imageMode = mode;
    EXPECT_FALSE(isImageSequence(test::videoSource(640, 360), settings));
  }
}

TEST(SequenceEntryName, NumberTimeAndFormatKey) {
  EXPECT_EQ(sequenceEntryName(1, 0, OutputFormat::png), "frame-0001-0-000s.png");
  EXPECT_EQ(sequenceEntryName(12, 5.5, OutputFormat::webp), "frame-0012-5-500s.webp");
  // 1.25 + 1 ÷ 30 is 1.28333…, which three decimals give as 1.283.
  EXPECT_EQ(sequenceEntryName(60, 1.25 + 1.0 / 30, OutputFormat::jpg), "frame-0060-1-283s.jpg");
  // Four digits is a minimum width: a longer number is written in full, not cut.
  EXPECT_EQ(sequenceEntryName(12345, 123.0, OutputFormat::avif), "frame-12345-123-000s.avif");
}

}  // namespace
}  // namespace corvelo
