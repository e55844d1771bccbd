/*
 * Runs applySettingsChange on small hand-made records and compares the fields it adjusts as well
 * as those it leaves alone. Separate tests cover the plain overlay, an odd-sized source moving to
 * a video format, and the GIF and icon adjustments; a table covers the aspect lock. The expected
 * values depend on the order inside the function: the change is laid over first, the lock then
 * works on the result, and the format rules come last, so they can overwrite what the change asked
 * for.
 */
#include "engine/settings/settings_change.hpp"

#include <gtest/gtest.h>

#include "engine/settings/default_settings.hpp"
#include "engine/settings/test_sources.hpp"

namespace corvelo {
namespace {

using test::stillImage;
using test::videoSource;

SettingsChange formatChange(OutputFormat format) {
  SettingsChange change;
  change.format = format;
  return change;
}

TEST(ApplySettingsChange, LaysTheChangeOverAndClearsFields) {
  OutputSettings current = defaultSettings(10, 1280);
  current.height = 480;
  current.audioBitrate = 96000;
  SettingsChange change;
  change.quality = 40;
  // emplace() engages the outer optional around an empty inner one; assigning std::nullopt would
  // empty the outer one and leave 480 in place.
  change.height.emplace();  // cleared
  change.audioPreset = std::optional<std::string>("small");
  const OutputSettings result = applySettingsChange(videoSource(1280, 720), current, change);
  EXPECT_EQ(result.quality, 40);
  EXPECT_FALSE(result.height.has_value());
  EXPECT_EQ(result.audioPreset, "small");
  EXPECT_EQ(result.audioBitrate, 96000) << "fields outside the change stay";
  EXPECT_EQ(result.width, current.width);
}

TEST(ApplySettingsChange, OddSourceLeavesOriginalSizeForVideoFormats) {
  const SourceFacts odd = videoSource(1921, 1081, "QuickTime File Format");
  const OutputSettings current = settingsForNewItem(odd, std::nullopt, {true, true, true, true}).settings;
  // The rule acts only on records in "original" mode, so the checks below need this start.
  ASSERT_EQ(current.resizeMode, "original");

  const OutputSettings toMp4 = applySettingsChange(odd, current, formatChange(OutputFormat::mp4));
  EXPECT_EQ(toMp4.resizeMode, "width");
  // 1921 − 1921 % 2 = 1920. The height follows the proportions: 1920 × 1081 ÷ 1921 is about
  // 1080.4, hence 1080 below.
  EXPECT_EQ(toMp4.width, 1920);
  EXPECT_EQ(outputGeometry(odd, toMp4), (OutputGeometry{1920, 1080, "contain"}));

  EXPECT_EQ(applySettingsChange(odd, current, formatChange(OutputFormat::png)).resizeMode, "original");
  const SourceFacts even = videoSource(1920, 1080);
  EXPECT_EQ(applySettingsChange(even, current, formatChange(OutputFormat::webm)).resizeMode,
            "original");
  // One odd side is enough: 3 × 4 gives up its original size although 4 is even, and 3 − 3 % 2 =
  // 2.
  EXPECT_EQ(applySettingsChange(videoSource(3, 4), current, formatChange(OutputFormat::webm)).width,
            2);
}

TEST(ApplySettingsChange, GifAndIconChoicesAdjustTheirFields) {
  const SourceFacts source = videoSource(1920, 1080);
  OutputSettings current = defaultSettings(10, 1920);
  // The start must be wider than 640, or the cap min(640, width) would not show.
  ASSERT_EQ(current.width, 1080);
  current.imageMode = "sequence";

  const OutputSettings gif = applySettingsChange(source, current, formatChange(OutputFormat::gif));
  EXPECT_EQ(gif.width, 640);
  EXPECT_EQ(gif.resizeMode, "width");
  EXPECT_TRUE(gif.mute);

  current.width = 320;
  SettingsChange gifAndUnmute = formatChange(OutputFormat::gif);
  // Laid over first, then set back to true by the GIF rule.
  gifAndUnmute.mute = false;
  const OutputSettings small = applySettingsChange(source, current, gifAndUnmute);
  EXPECT_EQ(small.width, 320);
  EXPECT_TRUE(small.mute) << "GIF has no audio, whatever the change says";

  EXPECT_EQ(applySettingsChange(source, current, formatChange(OutputFormat::ico)).imageMode, "single");
  EXPECT_EQ(applySettingsChange(source, current, formatChange(OutputFormat::png)).imageMode, "sequence");
}

// A record sized 1280 × 720 in "both" mode on a 1920 × 1080 source.
OutputSettings boxed(OutputFormat format, bool locked, std::optional<double> ratio = std::nullopt) {
  OutputSettings settings = defaultSettings(10, 1920);
  settings.format = format;
  settings.resizeMode = "both";
  settings.width = 1280;
  settings.height = 720;
  // Unlocked records leave the field absent, which the lock rules read as false.
  if (locked) settings.aspectLocked = true;
  settings.aspectRatio = ratio;
  return settings;
}

TEST(ApplySettingsChange, AspectLockRecordsAndKeepsTheRatio) {
  const SourceFacts hd = videoSource(1920, 1080);
  using F = OutputFormat;
  struct Case {
    const char* name;
    OutputSettings current;
    SettingsChange change;
    std::optional<OutputGeometry> reference;
    double width;
    std::optional<double> height;
    std::optional<double> ratio;
  };
  auto change = [](auto fill) {
    SettingsChange c;
    fill(c);
    return c;
  };
  // A lock divides the sides in effect: a new width of 1440 against the current 720 gives 2. The
  // reference 400 × 100 gives 4 but leaves 1280 × 720 alone, because the change names no side.
  // Once locked, one edited side sets the other: 640 ÷ (16 ÷ 9) = 360, and 100 × 16 ÷ 9 = 177.8,
  // rounded to 178.
  const Case cases[] = {
      {"locking records the current ratio", boxed(F::png, false),
       change([](auto& c) { c.aspectLocked = std::optional<bool>(true); }), std::nullopt, 1280, 720,
       1280.0 / 720},
      {"locking with a new width measures against it", boxed(F::png, false),
       change([](auto& c) { c.aspectLocked = std::optional<bool>(true); c.width = 1440; }),
       std::nullopt, 1440, 720, 2.0},
      {"locking with both sides given keeps them", boxed(F::png, false),
       change([](auto& c) {
         // With both sides in the change, the ratio comes from them alone and neither side is
         // recomputed.
         c.aspectLocked = std::optional<bool>(true);
         c.width = 800;
         c.height = std::optional<double>(600);
       }),
       std::nullopt, 800, 600, 800.0 / 600},
      {"a slideshow measures against the first item", boxed(F::png, false),
       change([](auto& c) { c.aspectLocked = std::optional<bool>(true); }),
       OutputGeometry{400, 100, "contain"}, 1280, 720, 4.0},
      {"switching a locked record to both", [] {
         // The old ratio 1.0 must give way to 1280 ÷ 720, taken from the geometry that "width"
         // mode yields for this source. The height field stays absent.
         OutputSettings s = boxed(F::png, true, 1.0);
         s.resizeMode = "width";
         s.height.reset();
         return s;
       }(),
       change([](auto& c) { c.resizeMode = std::optional<std::string>("both"); }), std::nullopt,
       1280, std::nullopt, 1280.0 / 720},
      {"a failing geometry falls back to the fields", [] {
         OutputSettings s = boxed(F::png, false);
         // outputGeometry refuses this width, so the ratio is taken from the raw fields, 99999 ÷
         // 500.
         s.width = 99999;
         s.height = 500;
         return s;
       }(),
       change([](auto& c) { c.aspectLocked = std::optional<bool>(true); }), std::nullopt, 99999,
       500, 99999.0 / 500},
      {"no usable ratio keeps the previous one", [] {
         OutputSettings s = boxed(F::png, false, 2.0);
         s.resizeMode = "width";
         s.width = 99999;
         // Without a height the fallback size holds NaN, the quotient is unusable and the earlier
         // 2.0 survives.
         s.height.reset();
         return s;
       }(),
       change([](auto& c) { c.aspectLocked = std::optional<bool>(true); }), std::nullopt, 99999,
       std::nullopt, 2.0},
      {"locked width sets the height", boxed(F::png, true, 16.0 / 9),
       change([](auto& c) { c.width = 640; }), std::nullopt, 640, 360, 16.0 / 9},
      {"locked height sets the width", boxed(F::png, true, 16.0 / 9),
       change([](auto& c) { c.height = std::optional<double>(100); }), std::nullopt, 178, 100,
       16.0 / 9},
      // 101 × 16 ÷ 9 = 179.6: to the nearest even number for video.
      {"locked video width is even", boxed(F::mp4, true, 16.0 / 9),
       change([](auto& c) { c.height = std::optional<double>(101); }), std::nullopt, 180, 101,
       16.0 / 9},
      {"without a ratio the source's proportions hold", boxed(F::png, true),
       change([](auto& c) { c.width = 960; }), std::nullopt, 960, 540, std::nullopt},
      {"both sides given are kept", boxed(F::png, true, 1.0),
       change([](auto& c) { c.width = 300; c.height = std::optional<double>(200); }), std::nullopt,
       300, 200, 1.0},
      {"a zero width changes nothing else", boxed(F::png, true, 1.0),
       change([](auto& c) { c.width = 0; }), std::nullopt, 0, 720, 1.0},
      {"unlocked sides are independent", boxed(F::png, false, 1.0),
       change([](auto& c) { c.width = 300; }), std::nullopt, 300, 720, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OutputSettings result = applySettingsChange(hd, c.current, c.change, c.reference);
    EXPECT_EQ(result.width, c.width);
    EXPECT_EQ(result.height, c.height);
    if (c.ratio) {
      ASSERT_TRUE(result.aspectRatio.has_value());
      EXPECT_DOUBLE_EQ(*result.aspectRatio, *c.ratio);
    } else {
      // The source's proportions may serve the calculation (960 gives 540) without being stored as
      // the record's ratio.
      EXPECT_FALSE(result.aspectRatio.has_value());
    }
  }
}

}  // namespace
}  // namespace corvelo
