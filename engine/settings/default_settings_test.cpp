/*
 * Checks the settings a new item starts with, from the shared base record to the changes made for
 * each kind of source. Except for the base record, the tests call the settingsForNewItem overload
 * that takes encoder capabilities, so results do not depend on what the machine running them can
 * encode. Widths, containers and notices are compared as exact values, which ties these tables to
 * the rounding and wording in the code.
 */
#include "engine/settings/default_settings.hpp"

#include <gtest/gtest.h>

#include "engine/settings/output_geometry.hpp"
#include "engine/settings/test_sources.hpp"

namespace corvelo {
namespace {

using test::animatedGif;
using test::audioOnly;
using test::stillImage;
using test::videoSource;

TEST(DefaultSettings, BaseRecordCapsAndEvensTheWidth) {
  struct Case {
    int sourceWidth;
    double width;
  };
  // Widths are capped first and then rounded down to even: 1079 gives 2 × floor(539.5) = 1078.
  // Zero and negative widths count as unknown and give 640, and 1 would round to 0 but for the
  // minimum of 2.
  const Case cases[] = {{1920, 1080}, {1081, 1080}, {1079, 1078}, {641, 640},
                        {0, 640},     {-5, 640},    {3, 2},       {1, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(defaultSettings(9.5, c.sourceWidth).width, c.width) << "source " << c.sourceWidth;
  }

  const OutputSettings base = defaultSettings(9.5, 1920);
  EXPECT_EQ(base.format, OutputFormat::webm);
  EXPECT_EQ(base.start, 0);
  EXPECT_EQ(base.end, 9.5);
  EXPECT_EQ(base.resizeMode, "original");
  EXPECT_EQ(base.fit, "contain");
  EXPECT_EQ(base.quality, 75);
  EXPECT_EQ(base.gifLoop, "forever");
  EXPECT_TRUE(base.gifDither);
  EXPECT_FALSE(base.mute);
  // These fields are left unset by the base record, which is distinct from holding a zero or an
  // empty value.
  EXPECT_FALSE(base.height.has_value());
  EXPECT_FALSE(base.videoBitrateMode.has_value());
  EXPECT_FALSE(base.iconSizes.has_value());
  EXPECT_FALSE(base.layers.has_value());
  // The member defaults of OutputSettings must match the base record for no duration and an
  // unknown width, so changing a default in one place means changing it in the other.
  EXPECT_EQ(OutputSettings{}, defaultSettings(0, 0));
}

TEST(DefaultSettings, NewItemsGetTheFormatOfTheirKind) {
  const EncoderCapabilities all{true, true, true, true};
  struct Case {
    const char* name;
    SourceFacts source;
    OutputFormat format;
    std::optional<std::string> resizeMode;
    double width;
    bool mute;
  };
  // GIF widths are held to 640 and to what keeps the height within 960, then floored without being
  // made even. For 500 × 1000 that is 960 × 500 / 1000 = 480; 301 × 1003 gives 288.09, so 288; 1 ×
  // 1000 gives 0.96, which floors to 0 and is raised to 2. The other kinds keep the base record's
  // even, capped width, as in 999 to 998, although their resize mode stays "original".
  const Case cases[] = {
      {"wide animated GIF", animatedGif(800, 200), OutputFormat::gif, "width", 640, true},
      {"tall animated GIF keeps within 960 high", animatedGif(500, 1000), OutputFormat::gif,
       "width", 480, true},
      {"very tall animated GIF", animatedGif(301, 1003), OutputFormat::gif, "width", 288, true},
      {"tiny animated GIF", animatedGif(1, 1000), OutputFormat::gif, "width", 2, true},
      {"one-frame GIF", stillImage(300, 200, "GIF"), OutputFormat::png, "original", 300, false},
      {"PNG", stillImage(2400, 1600), OutputFormat::png, "original", 1080, false},
      {"WebP stays WebP", stillImage(999, 500, "WEBP"), OutputFormat::webp, "original", 998, false},
      {"AVIF stays AVIF", stillImage(640, 480, "avif"), OutputFormat::avif, "original", 640, false},
      {"HEIC", stillImage(640, 480, "HEIC"), OutputFormat::png, "original", 640, false},
      {"audio", audioOnly(), OutputFormat::wav, "original", 640, false},
      {"odd video keeps its size", videoSource(1921, 1081), OutputFormat::mp4, "original", 1080,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NewItemSettings made = settingsForNewItem(c.source, std::nullopt, all);
    EXPECT_EQ(made.settings.format, c.format);
    EXPECT_EQ(made.settings.resizeMode, c.resizeMode);
    EXPECT_EQ(made.settings.width, c.width);
    EXPECT_EQ(made.settings.mute, c.mute);
    EXPECT_EQ(made.settings.end, c.source.duration);
    // With every encoder present and no earlier notice, no row has anything to report.
    EXPECT_FALSE(made.videoFormatNotice.has_value());
  }
}

TEST(DefaultSettings, VideoContainerDependsOnTheEncoders) {
  // Expected when neither container can be produced. The format is then still WebM, so the notice
  // is what tells this case from a real WebM choice.
  const std::string none =
      "No compatible video encoder is available here. Try an image, GIF, or supported audio "
      "output.";
  struct Case {
    const char* container;
    bool audio;
    EncoderCapabilities encoders;  // h264, vp9, aac, opus
    OutputFormat format;
    std::optional<std::string> notice;
  };
  // Container names match in any letter case, and the notice repeats them as the source spelled
  // them. A container needs its video encoder, plus its audio encoder only when the source has
  // sound: MP4 with sound but no AAC moves to WebM, while a silent MP4 needs H.264 alone. Sources
  // that are neither MP4 nor WebM try MP4 first and carry a notice even when all encoders are
  // there.
  const Case cases[] = {
      {"MP4", true, {true, true, true, true}, OutputFormat::mp4, std::nullopt},
      {"mp4", true, {true, false, true, false}, OutputFormat::mp4, std::nullopt},
      {"WebM", true, {true, true, true, true}, OutputFormat::webm, std::nullopt},
      {"MP4", true, {true, true, false, true}, OutputFormat::webm,
       "Original MP4 output is unavailable here; WEBM was selected instead."},
      {"MP4", false, {true, false, false, false}, OutputFormat::mp4, std::nullopt},
      {"WebM", true, {true, true, true, false}, OutputFormat::mp4,
       "Original WebM output is unavailable here; MP4 was selected instead."},
      {"WebM", false, {false, true, false, false}, OutputFormat::webm, std::nullopt},
      {"QuickTime File Format", true, {true, true, true, true}, OutputFormat::mp4,
       "Original QuickTime File Format output is unavailable here; MP4 was selected instead."},
      {"Matroska", false, {false, true, false, false}, OutputFormat::webm,
       "Original Matroska output is unavailable here; WEBM was selected instead."},
      {"MP4", true, {true, true, false, false}, OutputFormat::webm, none},
      {"WebM", false, {false, false, true, true}, OutputFormat::webm, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.container) + (c.audio ? " with audio" : " silent"));
    const NewItemSettings made =
        settingsForNewItem(videoSource(1280, 720, c.container, c.audio), std::nullopt, c.encoders);
    EXPECT_EQ(made.settings.format, c.format);
    EXPECT_EQ(made.videoFormatNotice, c.notice);
  }
}

TEST(DefaultSettings, NoticeJoinsTheOneAlreadyOnTheItem) {
  // H.264 and AAC without VP9 or Opus: the WebM source has to move to MP4 and gains a notice,
  // while the MP4 source keeps its container.
  const EncoderCapabilities h264Only{true, false, true, false};
  const SourceFacts webm = videoSource(1280, 720, "WebM");
  // The earlier notice comes first, joined to the new one by a single space.
  EXPECT_EQ(settingsForNewItem(webm, "Spatial audio was removed.", h264Only).videoFormatNotice,
            "Spatial audio was removed. Original WebM output is unavailable here; MP4 was "
            "selected instead.");
  // With nothing to add, the item's own notice stays as it was.
  EXPECT_EQ(settingsForNewItem(videoSource(1280, 720, "MP4"), "Kept.", h264Only).videoFormatNotice,
            "Kept.");
}

}  // namespace
}  // namespace corvelo
