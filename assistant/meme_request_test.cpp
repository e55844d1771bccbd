/*
 * Checks the meme change against clips built in memory, without media files. The clips carry the
 * default settings of a new item, and two of the tests feed the resulting patch back through the
 * settings checks to show that it can really be applied. The others compare failure sentences word
 * for word or look at what a second request changes.
 */
#include "assistant/meme_request.hpp"

#include <gtest/gtest.h>

#include "engine/failure.hpp"
#include "engine/settings/default_settings.hpp"
#include "engine/settings/settings_change.hpp"
#include "engine/settings/settings_json.hpp"

namespace corvelo {
namespace {

using nlohmann::json;

struct Clip {
  SourceFacts facts;
  OutputSettings settings;
};

// The tests depend on the default trim covering the whole clip: a 10 s clip is expected to end at
// 10.
Clip clip(int width, int height, double duration) {
  Clip c;
  c.facts.kind = SourceKind::video;
  c.facts.inputFormat = "MP4";
  c.facts.width = width;
  c.facts.height = height;
  c.facts.duration = duration;
  c.settings = settingsForNewItem(c.facts).settings;
  return c;
}

// An empty result means the call went through without a Failure. Exceptions of other types are not
// caught and fail the test.
std::string messageOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "";
}

TEST(MemeRequest, TrimWidthAndCaptionLayers) {
  struct Case {
    int width, height;
    double duration;
    double expectedEnd;
    bool shortened;
    double expectedWidth;
  };
  // The 20 s clip is over the 15 s limit and is cut to 6, while the 15 s one sits exactly on it
  // and stays whole. The last row is limited by height: 960 * 100 / 1000 = 96.
  const Case cases[] = {
      {1920, 1080, 20, 6, true, 480},
      {1920, 1080, 10, 10, false, 480},
      {300, 600, 15, 15, false, 300},
      {100, 1000, 4, 4, false, 96},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const Clip item = clip(c.width, c.height, c.duration);
    // Three captions must still give two layers, with the second and third joined by a line break.
    const MemePatch made = memePatch(item.facts, item.settings, {"top", "middle", "bottom"});
    EXPECT_EQ(made.shortened, c.shortened);
    EXPECT_EQ(made.patch["end"], c.expectedEnd);
    EXPECT_EQ(made.patch["width"], c.expectedWidth);
    EXPECT_EQ(made.patch["format"], "gif");
    EXPECT_EQ(made.patch["gifFps"], 10);
    const json& layers = made.patch["layers"];
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0]["text"], "top");
    EXPECT_EQ(layers[0]["anchor"], "top-center");
    EXPECT_EQ(layers[1]["text"], "middle\nbottom");
    EXPECT_EQ(layers[1]["name"], "Meme bottom caption");
    // Each caption layer has to get an id of its own.
    EXPECT_NE(layers[0]["id"], layers[1]["id"]);
    // The change passes the settings checks as it stands.
    const OutputSettings applied =
        applySettingsChange(item.facts, item.settings, settingsChangeFromJson(made.patch));
    // ASSERT stops the test here, because the next line dereferences the optional.
    ASSERT_TRUE(applied.layers);
    EXPECT_EQ(applied.layers->size(), 2u);
    EXPECT_EQ(applied.format, OutputFormat::gif);
  }
}

TEST(MemeRequest, RefusalsNameWhatStandsInTheWay) {
  Clip still = clip(640, 480, 0);
  // The kind is changed after the default settings were made, which does no harm because memePatch
  // refuses the item before it reads them.
  still.facts.kind = SourceKind::image;
  Clip withSound = clip(640, 480, 10);
  withSound.settings.layers = std::vector<json>{{{"kind", "audio"}, {"enabled", true}}};
  Clip emptyTrim = clip(640, 480, 10);
  emptyTrim.settings.start = 5;
  emptyTrim.settings.end = 5;
  Clip crowded = clip(640, 480, 10);
  // None of the eleven layers carries the memeCaption mark, so all are kept, and two captions
  // would make 13.
  crowded.settings.layers = std::vector<json>(11, json{{"kind", "text"}, {"text", "x"}});
  const std::pair<Clip*, const char*> cases[] = {
      {&still, "Open an animated GIF or a video to make a GIF meme."},
      {&withSound, "Turn off the audio layers before making a GIF meme. GIFs cannot contain audio."},
      {&emptyTrim, "Choose a valid trim before making a GIF meme."},
      {&crowded, "Remove a layer before adding these meme captions (12 layers maximum)."},
  };
  for (const auto& [item, message] : cases) {
    // Two captions are passed each time, so that the crowded clip goes over the limit.
    EXPECT_EQ(messageOf([&] { memePatch(item->facts, item->settings, {"a", "b"}); }), message);
  }
  // The same clip accepts a single caption, which puts the limit between 12 and 13 layers.
  EXPECT_EQ(messageOf([&] { memePatch(crowded.facts, crowded.settings, {"one"}); }), "") << "11 + 1 fits";
}

TEST(MemeRequest, AnExistingMemeOnlyChangesItsCaptions) {
  Clip item = clip(1920, 1080, 30);
  const MemeRequest first = applyMemeRequest(item.facts, item.settings, {"hello"});
  EXPECT_TRUE(first.newMeme);
  EXPECT_TRUE(first.shortened);
  EXPECT_EQ(first.summary, "Animated GIF \u00b7 1 caption added");
  // Storing the first change gives the item the GIF format and a marked caption. Without both, the
  // second request would count as a new meme.
  item.settings = applySettingsChange(item.facts, item.settings, settingsChangeFromJson(first.patch));

  const MemeRequest second = applyMemeRequest(item.facts, item.settings, {"new top", "new bottom"});
  EXPECT_FALSE(second.newMeme);
  EXPECT_FALSE(second.shortened);
  EXPECT_EQ(second.summary, "Animated GIF \u00b7 2 captions added");
  // One key means only the layers change, so the trim and size set by the first request survive.
  ASSERT_EQ(second.patch.size(), 1u) << second.patch.dump();
  const json& layers = second.patch["layers"];
  // Two layers, not three: "hello" was removed before the new captions were added.
  ASSERT_EQ(layers.size(), 2u) << "the old caption is replaced";
  EXPECT_EQ(layers[0]["text"], "new top");
}

}  // namespace
}  // namespace corvelo
