/*
 * Runs typed requests through gifCommandPatch against one square clip and compares the patch, the
 * summary or the failure text. The clip is 640 × 640 with its size left alone, which keeps the
 * expected crop sizes easy to work out. One test covers accepted wordings, one covers commands
 * that build on earlier settings, and one covers values that must be refused.
 */
#include "assistant/gif_commands.hpp"

#include <gtest/gtest.h>

#include "engine/failure.hpp"
#include "engine/settings/default_settings.hpp"
#include "engine/settings/output_geometry.hpp"

namespace corvelo {
namespace {

using nlohmann::json;

struct Gif {
  SourceFacts facts;
  OutputSettings settings;
};

// A square clip being made into a GIF of its own size.
Gif squareGif() {
  Gif gif;
  gif.facts.kind = SourceKind::video;
  gif.facts.width = 640;
  gif.facts.height = 640;
  gif.facts.duration = 10;
  // The facts must be filled in first, because the default settings are derived from them.
  gif.settings = settingsForNewItem(gif.facts).settings;
  gif.settings.format = OutputFormat::gif;
  // Set after the defaults so that the output keeps the clip's 640 × 640, on which the crop
  // figures rest.
  gif.settings.resizeMode = "original";
  return gif;
}

TEST(GifCommands, PatchesAndSummaries) {
  Gif gif = squareGif();
  // Stops here if the geometry is not as assumed, since the crop cases would then fail for a
  // misleading reason.
  ASSERT_EQ(outputGeometry(gif.facts, gif.settings).width, 640);
  struct Case {
    const char* text;
    json patch;
    const char* summary;
  };
  // The crops cover both limits: 16:9 is bound by the width, giving 640 × 360, and 9:16 by the
  // height, giving 360 × 640. "zoom out" starts from no zoom, so 1 / 1.25 is raised to 1.
  const Case cases[] = {
      {"crop to 16:9", {{"resizeMode", "both"}, {"fit", "cover"}, {"width", 640}, {"height", 360}}, "Centered crop · 640 × 360"},
      {"Please crop it square.", {{"resizeMode", "both"}, {"fit", "cover"}, {"width", 640}, {"height", 640}}, "Centered crop · 640 × 640"},
      {"crop the gif to a 9:16 aspect ratio", {{"resizeMode", "both"}, {"fit", "cover"}, {"width", 360}, {"height", 640}}, "Centered crop · 360 × 640"},
      {"zoom in", {{"gifZoom", 1.25}}, "Centered zoom · 125%"},
      {"zoom out", {{"gifZoom", 1}}, "Centered zoom · 100%"},
      {"zoom to 250%", {{"gifZoom", 2.5}}, "Centered zoom · 250%"},
      {"reset zoom", {{"gifZoom", 1}}, "Centered zoom · 100%"},
      {"replace the green background with #00f",
       {{"colorEdit", {{"mode", "replace"}, {"source", "#008000"}, {"replacement", "#0000ff"}}}},
       "GIF color replacement · green to #00f"},
      {"set background to transparent", {{"outputBackground", {{"color", "#000000"}, {"transparent", true}}}}, "GIF canvas background · transparent"},
      {"change the canvas background", {{"outputBackground", {{"color", "#ffffff"}, {"transparent", false}}}}, "GIF canvas background · white"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto command = gifCommandPatch(c.text, gif.facts, gif.settings);
    // Ends the test when no command came back, as the next lines dereference it.
    ASSERT_TRUE(command);
    // JSON numbers compare by value, so the integer 1 in a case equals the double 1.0 in the
    // patch.
    EXPECT_EQ(command->patch, c.patch);
    EXPECT_EQ(command->summary, c.summary);
  }
  // Text that fits no pattern gives an empty result and no exception.
  EXPECT_FALSE(gifCommandPatch("make it pop", gif.facts, gif.settings));
}

TEST(GifCommands, ZoomStepsFromTheCurrentZoomAndTransparentKeepsTheColour) {
  Gif gif = squareGif();
  gif.settings.gifZoom = 1.25;
  // 1.25 × 1.25 is exact in binary, so plain equality holds.
  EXPECT_EQ(gifCommandPatch("zoom in", gif.facts, gif.settings)->patch["gifZoom"], 1.5625);
  gif.settings.gifZoom = 3.5;
  // 3.5 × 1.25 would be 4.375, so the step stops at 4.
  EXPECT_EQ(gifCommandPatch("zoom in a bit", gif.facts, gif.settings)->patch["gifZoom"], 4);
  gif.settings.outputBackground = OutputBackground{"#123456", false};
  EXPECT_EQ(gifCommandPatch("make its background transparent", gif.facts, gif.settings)->patch["outputBackground"]["color"],
            "#123456");
}

TEST(GifCommands, UnusableValuesFailWithTheirSentence) {
  const Gif gif = squareGif();
  struct Case {
    const char* text;
    const char* message;
  };
  // "1:999" leaves a width of 640 / 999, rounded to 1. "0:5" has no width and "5:0" no height. The
  // last case takes its sentence from the colour parser.
  const Case cases[] = {
      {"zoom to 500%", "Choose a GIF zoom from 100% to 400%."},
      {"zoom to 50%", "Choose a GIF zoom from 100% to 400%."},
      {"crop to 1:999", "Choose a crop ratio that leaves at least 2 pixels on each side."},
      {"crop to 0:5", "Choose a crop ratio that leaves at least 2 pixels on each side."},
      {"crop to 5:0", "Choose a crop ratio that leaves at least 2 pixels on each side."},
      {"set background to blurple", "Use a named color or a hex color like #0055ff."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      gifCommandPatch(c.text, gif.facts, gif.settings);
      // Reached when nothing was thrown; it records the failure and lets the remaining cases run.
      ADD_FAILURE() << "accepted";
    } catch (const Failure& failure) {
      EXPECT_STREQ(failure.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace corvelo
