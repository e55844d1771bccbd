/*
 * Checks the timeline arithmetic, the range and window errors, the length limits and the video
 * bitrate cap, using only source facts and settings built in memory. The small builders make
 * items, and the table-driven tests compare each failure's text with the expected sentence, where
 * an empty string stands for no failure.
 */
#include "engine/join/join_timeline.hpp"

#include <gtest/gtest.h>

#include "engine/failure.hpp"
#include "engine/join/test_join.hpp"
#include "engine/join/join_output.hpp"
#include "engine/settings/test_sources.hpp"

namespace corvelo {
namespace {

// The default range of 0 to 0 suits still images only, whose trim settings are ignored; a video or
// sound needs a real range to be valid.
JoinItem named(const char* name, SourceFacts facts, double start = 0, double end = 0) {
  JoinItem item;
  item.source.facts = facts;
  item.source.file.name = name;
  item.settings.start = start;
  item.settings.end = end;
  return item;
}

// Passing nullopt leaves the image without a duration of its own, so joinTimeline() falls back to
// its `imageSeconds` argument.
JoinItem stillFor(const char* name, std::optional<double> seconds) {
  SourceFacts facts = test::stillImage(64, 64);
  facts.sequenceSeconds = seconds;
  return named(name, facts);
}

using test::joinFailureOf;

// A 4 s video trimmed to 1–3 s, a 2 s still image and a 3 s sound.
std::vector<JoinItem> threeItems() {
  SourceFacts video = test::videoSource(320, 240);
  video.duration = 4;
  SourceFacts sound = test::audioOnly();
  sound.duration = 3;
  return {named("clip.mp4", video, 1, 3), stillFor("photo.png", 2), named("tone.wav", sound, 0, 3)};
}

TEST(JoinTimeline, SegmentsFollowEachOtherAndTheWindowCutsThem) {
  // The lengths 2, 2 and 3 add up to 7. The photo carries its own 2 s, so the argument of 1 has no
  // effect.
  const JoinTimeline whole = joinTimeline(threeItems(), 1, std::nullopt);
  ASSERT_EQ(whole.segments.size(), 3u);
  EXPECT_DOUBLE_EQ(whole.total, 7);
  EXPECT_DOUBLE_EQ(whole.segments[1].from, 2);
  EXPECT_DOUBLE_EQ(whole.segments[2].from, 4);
  EXPECT_DOUBLE_EQ(whole.segments[0].sourceStart, 1);

  // This window takes the video's tail, the whole photo and the start of the sound, so it covers a
  // cut at either end.
  const JoinTimeline cut = joinTimeline(threeItems(), 1, JoinWindow{1.5, 5});
  EXPECT_DOUBLE_EQ(cut.length(), 3.5);
  const auto video = cutToWindow(cut.segments[0], cut.window);
  ASSERT_TRUE(video);  // the video's last 0.5 s, from 2.5 s into the file
  EXPECT_DOUBLE_EQ(video->length(), 0.5);
  EXPECT_DOUBLE_EQ(video->sourceStart, 2.5);
  EXPECT_DOUBLE_EQ(video->offset, 0);
  const auto sound = cutToWindow(cut.segments[2], cut.window);
  ASSERT_TRUE(sound);  // the sound's first second, at 2.5 s of the output
  EXPECT_DOUBLE_EQ(sound->length(), 1);
  EXPECT_DOUBLE_EQ(sound->sourceStart, 0);
  EXPECT_DOUBLE_EQ(sound->offset, 2.5);
  // The video's segment ends at 2, exactly where this window starts, and a shared edge must not
  // produce a cut.
  EXPECT_FALSE(cutToWindow(cut.segments[0], JoinWindow{2, 7}));
}

TEST(JoinTimeline, StillImagesLastTheirOwnDurationElseTheArgument) {
  // The first image keeps its own 0.25 s and the second takes the 3 s argument.
  const JoinTimeline timeline = joinTimeline({stillFor("a.png", 0.25), stillFor("b.png", std::nullopt)}, 3, std::nullopt);
  EXPECT_DOUBLE_EQ(timeline.total, 3.25);
}

TEST(JoinTimeline, BadRangesAndWindowsNameTheirItem) {
  SourceFacts video = test::videoSource(320, 240);
  video.duration = 4;
  struct Case {
    std::vector<JoinItem> items;
    std::optional<JoinWindow> window;
    std::string expected;
  };
  // The first case is inside the 20 ms allowance past the 4 s duration and the second is beyond
  // it. In the other range cases one item is bad and its neighbour is valid, so the message shows
  // which item was blamed. The last three windows are tried on a 2 s timeline: one ends too late,
  // one starts below zero and one is empty.
  const Case cases[] = {
      {{named("a.mp4", video, 0, 4.015), stillFor("b.png", 1)}, std::nullopt, ""},
      {{named("a.mp4", video, 0, 4.03), stillFor("b.png", 1)}, std::nullopt, "Invalid trim range for a.mp4."},
      {{named("a.mp4", video, -0.1, 1), stillFor("b.png", 1)}, std::nullopt, "Invalid trim range for a.mp4."},
      {{named("a.mp4", video, 2, 2), stillFor("b.png", 1)}, std::nullopt, "Invalid trim range for a.mp4."},
      {{named("a.mp4", video, 0, NAN), stillFor("b.png", 1)}, std::nullopt, "Invalid trim range for a.mp4."},
      {{named("a.mp4", video, 0, 1), stillFor("b.png", 0.05)}, std::nullopt, "Invalid trim range for b.png."},
      {{named("a.mp4", video, 0, 1), stillFor("b.png", 10.5)}, std::nullopt, "Invalid trim range for b.png."},
      {{named("a.mp4", video, 0, 1), stillFor("b.png", 10)}, JoinWindow{0, 11}, ""},
      {{named("a.mp4", video, 0, 1), stillFor("b.png", 1)}, JoinWindow{0, 2.1}, "Choose a valid joined trim."},
      {{named("a.mp4", video, 0, 1), stillFor("b.png", 1)}, JoinWindow{-0.1, 1}, "Choose a valid joined trim."},
      {{named("a.mp4", video, 0, 1), stillFor("b.png", 1)}, JoinWindow{1, 1}, "Choose a valid joined trim."},
  };
  for (const Case& c : cases) {
    // The trace adds the expected text to a failure message, since all cases share one assertion
    // line.
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(joinFailureOf([&] { joinTimeline(c.items, 1, c.window); }), c.expected);
  }
}

TEST(JoinTimeline, LengthLimitsByFormat) {
  struct Case {
    double seconds;
    const char* format;
    int fps;
    std::string expected;
  };
  const std::string frames = "GIF exports are limited to 300 frames. Shorten the trim or lower the frame rate.";
  // Each limit is tried at or just past its edge. The 15.01 s GIF at 10 fps needs only 151 frames,
  // so it can fail on seconds alone, while 15 s at 25 fps keeps to the seconds but needs 375
  // frames. At 30 fps, 10.02 s comes to 300.6 frames, which rounds up to 301.
  const Case cases[] = {
      {60, "mp4", 30, ""},
      {61, "mp4", 30, "Join up to 60 seconds total for MP4 output."},
      {60.5, "webm", 30, "Join up to 60 seconds total for WEBM output."},
      {120, "wav", 30, ""},
      {120.01, "ogg", 30, "Join up to 120 seconds total for OGG output."},
      {15.01, "gif", 10, "Join up to 15 seconds total for GIF output."},
      {15, "gif", 25, frames},
      {0.1 + 0.2 + 9.7, "gif", 30, ""},  // exactly 300 frames despite the sum's rounding
      {10.02, "gif", 30, frames},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.seconds));
    EXPECT_EQ(joinFailureOf([&] { checkJoinLength(c.seconds, c.format, c.fps); }), c.expected);
  }
}

TEST(JoinTimeline, VideoBitrateIsCappedByTheByteBudget) {
  const OutputGeometry hd{1280, 720, "contain"};
  JoinOptions options;
  // With no bitrate asked for, this is the canvas's default, as the full budget's cap lies above
  // it.
  EXPECT_EQ(joinVideoBitrate(options, hd, kJoinByteBudget, 10, true), 3000000);
  // 80 % of 1 MiB over 10 s is 671,088 b/s, less 128,000 for the sound.
  EXPECT_EQ(joinVideoBitrate(options, hd, 1048576, 10, true), 671088 - 128000);
  // Without sound nothing is taken off the cap.
  EXPECT_EQ(joinVideoBitrate(options, hd, 1048576, 10, false), 671088);
  options.bitrate = 500000;
  // The asked 500,000 is below the cap of 543,088 and is therefore kept.
  EXPECT_EQ(joinVideoBitrate(options, hd, 1048576, 10, true), 500000);
  options.bitrate.reset();
  options.reference = true;
  // The reference flag doubles the default of 307,200 for this canvas.
  EXPECT_EQ(joinVideoBitrate(options, {320, 240, "contain"}, kJoinByteBudget, 10, true), 614400);
  // The budget allows 64,000 b/s, less than the 128,000 kept for sound, so the cap is negative and
  // the call fails. The 0.1 MB budget rounds to 0 in the message.
  EXPECT_EQ(joinFailureOf([&] { joinVideoBitrate(options, hd, 100000, 10, true); }),
            "Joined export exceeds the 0 MB output limit.");
}

}  // namespace
}  // namespace corvelo
