/*
 * Pins down the small pure rules a join relies on: which selections can be joined, when an item
 * has sound, the default bitrate, the canvas size and its limits, and the size estimate. The
 * inputs are facts built in memory, so nothing is decoded or encoded. Failures are compared as
 * whole sentences through joinFailureOf, where an empty string means that the call succeeded. A
 * change of wording or of rounding therefore shows up here first.
 */
#include <gtest/gtest.h>

#include "engine/failure.hpp"
#include "engine/join/test_join.hpp"
#include "engine/join/join_media.hpp"
#include "engine/settings/test_sources.hpp"

namespace corvelo {
namespace {

using nlohmann::json;

using test::joinFailureOf;

// One visual item is enough to make the selection "video", whatever its place in the list. Both
// ends of the count are covered: one item and 31 items give no kind, 30 still do.
TEST(JoinKind, FollowsTheItemsAndTheirCount) {
  const SourceFacts video = test::videoSource(640, 360);
  const SourceFacts still = test::stillImage(100, 100);
  const SourceFacts sound = test::audioOnly();
  EXPECT_EQ(selectionJoinKind({&video, &sound}), "video");
  EXPECT_EQ(selectionJoinKind({&sound, &still}), "video");
  EXPECT_EQ(selectionJoinKind({&sound, &sound, &sound}), "audio");
  EXPECT_EQ(selectionJoinKind({&video}), std::nullopt);
  EXPECT_EQ(selectionJoinKind(std::vector<const SourceFacts*>(30, &sound)), "audio");
  EXPECT_EQ(selectionJoinKind(std::vector<const SourceFacts*>(31, &sound)), std::nullopt);
}

TEST(JoinKind, SoundComesFromTheTrackUnlessMutedOrFromAnEnabledAudioLayer) {
  OutputSettings settings;
  const SourceFacts silent = test::videoSource(64, 64, "MP4", false);
  const SourceFacts sounding = test::videoSource(64, 64, "MP4", true);
  EXPECT_TRUE(joinedAudio(sounding, settings));
  EXPECT_FALSE(joinedAudio(silent, settings));
  // Mute stays on for the rest of the test, so the last check shows that an enabled audio layer
  // sounds even over a muted, silent item.
  settings.mute = true;
  EXPECT_FALSE(joinedAudio(sounding, settings));
  settings.layers = std::vector<json>{{{"kind", "audio"}, {"enabled", false}}};
  EXPECT_FALSE(joinedAudio(silent, settings));
  settings.layers = std::vector<json>{{{"kind", "text"}, {"enabled", true}}, {{"kind", "audio"}, {"enabled", true}}};
  EXPECT_TRUE(joinedAudio(silent, settings));
}

TEST(JoinFrame, BitrateIsFourBitsPerPixelWithinBounds) {
  // 2 × 2 × 4 is only 16, so the floor of 40000 applies; 1920 × 1080 × 4 is 8294400, so the
  // ceiling of 3000000 does.
  EXPECT_EQ(defaultJoinBitrate(2, 2), 40000);
  EXPECT_EQ(defaultJoinBitrate(320, 240), 307200);
  EXPECT_EQ(defaultJoinBitrate(1920, 1080), 3000000);
}

TEST(JoinFrame, DefaultCanvasScalesIntoTheLimits) {
  struct Case {
    int width, height;
    bool gif;
    int longest;
    OutputGeometry expected;
  };
  // Worked sizes: 4000 × 3000 cut to a side of 1920 would be 1920 × 1440, still too many pixels,
  // so it shrinks on to 1672 × 1254. For the GIF, 641 × 100 scales by 640/641 to a height of 99.8,
  // which is cut to 99.
  const Case cases[] = {
      {1920, 1080, false, 1920, {1920, 1080, "contain"}},
      {4000, 3000, false, 1920, {1672, 1254, "contain"}},  // the area limit binds
      {1080, 1920, false, 1280, {720, 1280, "contain"}},   // the longest side binds
      {1281, 721, false, 1920, {1280, 720, "contain"}},    // odd sides round down to even
      {1000, 3000, true, 1920, {320, 960, "contain"}},     // GIF height limit
      {641, 100, true, 1920, {640, 99, "contain"}},        // GIF sides step by one pixel
      {1, 1, false, 1920, {2, 2, "contain"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    EXPECT_EQ(defaultJoinedFrame(test::stillImage(c.width, c.height), c.gif, c.longest), c.expected);
  }
}

TEST(JoinFrame, CanvasChecksNameTheLimits) {
  const std::string video = "Choose even video dimensions up to 1920px and 2 megapixels.";
  const std::string gif = "Choose GIF dimensions up to 640 × 960 pixels.";
  struct Case {
    OutputGeometry frame;
    bool gif;
    std::string expected;
  };
  // 1448 × 1450 has even sides well under 1920, yet its 2099600 pixels break the area limit. A GIF
  // may have odd sides such as 3 × 5, but a side of 1 is refused.
  const Case cases[] = {
      {{1920, 1080, "contain"}, false, ""},   {{1921, 1080, "contain"}, false, video},
      {{1922, 1080, "contain"}, false, video}, {{1448, 1450, "contain"}, false, video},
      {{0, 2, "contain"}, false, video},      {{640, 960, "contain"}, true, ""},
      {{641, 960, "contain"}, true, gif},     {{1, 10, "contain"}, true, gif},
      {{3, 5, "contain"}, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.frame.width) + "x" + std::to_string(c.frame.height));
    EXPECT_EQ(joinFailureOf([&] { checkJoinedFrame(c.frame, c.gif); }), c.expected);
  }
  // The sentence quotes the longest side passed in, so a width that the default 1920 would allow
  // is refused here with 1280.
  EXPECT_EQ(joinFailureOf([] { checkJoinedFrame({1282, 720, "contain"}, false, 1280); }),
            "Choose even video dimensions up to 1280px and 2 megapixels.");
}

TEST(JoinFrame, ChosenCanvasFollowsTheResizeChoice) {
  const SourceFacts photo = test::stillImage(4000, 3000, "JPEG");
  const OutputSettings settings;
  // With mode "width" the given height of 2 is ignored: 1600 × 3000 / 4000 gives 1200.
  EXPECT_EQ(joinedFrameFor(photo, settings, "mp4", json{{"mode", "width"}, {"width", 1600}, {"height", 2}}),
            (OutputGeometry{1600, 1200, "contain"}));
  EXPECT_EQ(joinedFrameFor(photo, settings, "mp4", json{{"mode", "fill"}, {"width", 1280}, {"height", 720}}),
            (OutputGeometry{1280, 720, "cover"}));
  EXPECT_EQ(joinedFrameFor(photo, settings, "gif", json{{"mode", "stretch"}, {"width", 301}, {"height", 99}}),
            (OutputGeometry{301, 99, "fill"}));
  EXPECT_EQ(joinedFrameFor(photo, settings, "mp4", std::nullopt), (OutputGeometry{1672, 1254, "contain"}));
  // A chosen size over the limits is refused, not scaled down as the default canvas is.
  EXPECT_EQ(joinFailureOf([&] {
              joinedFrameFor(photo, settings, "mp4", json{{"mode", "fit"}, {"width", 4000}, {"height", 3000}});
            }),
            "Choose even video dimensions up to 1920px and 2 megapixels.");
  EXPECT_EQ(joinFailureOf([&] {
              joinedFrameFor(photo, settings, "gif", json{{"mode", "height"}, {"width", 2}, {"height", 900}});
            }),
            "Choose GIF dimensions up to 640 × 960 pixels.");  // 1200 × 900
}

TEST(JoinFrame, SizeEstimateByFormat) {
  SourceFacts joined = test::videoSource(320, 240, "MP4", true);
  joined.duration = 10;
  OutputSettings settings;
  struct Case {
    OutputFormat format;
    bool audio;
    std::int64_t expected;
  };
  // For MP4 the estimate is (307200 + 128000) bits × 10 s / 8 = 544000 bytes plus 1024. The GIF
  // line counts 0.32 bytes per pixel per frame, and its audio flag adds nothing.
  const Case cases[] = {
      {OutputFormat::mp4, true, (307200 + 128000) * 10 / 8 + 1024},
      {OutputFormat::webm, false, 307200 * 10 / 8 + 1024},
      {OutputFormat::wav, true, 1536000 * 10 / 8 + 44},
      {OutputFormat::ogg, true, 128000 * 10 / 8 + 1024},
      {OutputFormat::gif, true, 320 * 240 * 100 * 32 / 100 + 1024},  // 10 fps
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(formatKey(c.format)));
    settings.format = c.format;
    joined.audio = c.audio;
    EXPECT_EQ(joinedSizeEstimate(joined, settings), c.expected);
  }
  settings.format = OutputFormat::gif;
  settings.gifFps = 30;
  joined.duration = 0.51;  // 15.3 frames are 16
  EXPECT_EQ(joinedSizeEstimate(joined, settings), 393216 + 1024);
}

}  // namespace
}  // namespace corvelo
