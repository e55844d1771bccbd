// The joined dimension editor: typing with the lock, the lock toggle, method
// choice and the presets with their limits and notes.
#include <gtest/gtest.h>

#include "workspace/joined/joined_dimensions.hpp"

namespace corvelo {
namespace {

// The automatic canvas and the drawn canvas get the same size, so the shown size equals the one
// passed in. The lock keeps its default of true, and tests of the unlocked editor clear it
// themselves.
DimensionEditor editorAt(int width, int height, bool gif, std::optional<ResizeSpec> spec = std::nullopt) {
  DimensionEditor editor;
  editor.automatic = {width, height, "contain"};
  editor.canvas = OutputGeometry{width, height, "contain"};
  editor.gif = gif;
  editor.spec = std::move(spec);
  return editor;
}

TEST(JoinedDimensions, TypingOneSideWithTheLockFollowsTheRatio) {
  struct Case {
    const char* what;
    bool gif;
    std::optional<ResizeSpec> spec;
    bool widthAxis;
    double typed;
    ResizeSpec expected;
  };
  // ResizeSpec compares its ratio exactly. This works because 16.0 / 9.0 and 1280.0 / 720 are the
  // same quotient and round to the same double.
  const double wide = 16.0 / 9.0;
  // Typing 1000 asks for 1000 / (16 / 9) = 562.5 on the other side. Video moves in steps of 2 and
  // lands on 562, a GIF in steps of 1 and lands on 563. A typed height of 2 asks for a width of
  // 3.56, which becomes 4.
  const Case cases[] = {
      {"16:9 video rounds to even", false, std::nullopt, true, 1000, {"fit", 1000, 562, wide}},
      {"16:9 GIF rounds to whole pixels", true, std::nullopt, true, 1000, {"fit", 1000, 563, wide}},
      {"height drives width", false, std::nullopt, false, 360, {"fit", 640, 360, wide}},
      {"the stored ratio wins over the shown size", false, ResizeSpec{"fill", 1280, 720, 1.0}, true, 500,
       {"fill", 500, 500, 1.0}},
      {"an axis mode follows the typed axis", false, ResizeSpec{"width", 1280, 720, std::nullopt}, false, 400,
       {"height", 1280, 400, std::nullopt}},
      {"the other side never drops below 2", false, std::nullopt, false, 2, {"fit", 4, 2, wide}},
  };
  for (const Case& c : cases) {
    DimensionEditor editor = editorAt(1280, 720, c.gif, c.spec);
    EXPECT_EQ(editor.typed(c.widthAxis, c.typed), c.expected) << c.what;
  }
}

TEST(JoinedDimensions, UnlockedTypingChangesOneSideAndBadValuesChangeNothing) {
  DimensionEditor editor = editorAt(1280, 720, false);
  editor.aspectLocked = false;
  // The height stays at the shown 720, the mode starts as "fit" because there was no
  // specification, and no ratio is stored.
  EXPECT_EQ(editor.typed(true, 1000), (ResizeSpec{"fit", 1000, 720, std::nullopt}));
  // Three values lie below 2, one is not whole and one is not a number. Unchanged here means
  // absent, since the editor began without a specification.
  for (double bad : {1.0, 0.0, 10.5, -4.0, std::nan("")}) {
    EXPECT_EQ(editor.typed(true, bad), std::nullopt) << bad;
  }
}

TEST(JoinedDimensions, TheLockToggleKeepsTheShownSize) {
  // Locked → unlocked: the ratio goes; an axis mode becomes "fit".
  auto [locked, spec] = editorAt(1280, 720, false, ResizeSpec{"width", 1280, 720, std::nullopt}).toggledLock();
  EXPECT_FALSE(locked);
  EXPECT_EQ(spec, (ResizeSpec{"fit", 1280, 720, std::nullopt}));
  // Unlocked → locked: the shown proportions are kept.
  DimensionEditor open = editorAt(1000, 500, false, ResizeSpec{"fill", 1000, 500, std::nullopt});
  open.aspectLocked = false;
  // 1000 / 500 gives the stored ratio of 2.0, and the mode "fill" survives the toggle.
  auto [nowLocked, kept] = open.toggledLock();
  EXPECT_TRUE(nowLocked);
  EXPECT_EQ(kept, (ResizeSpec{"fill", 1000, 500, 2.0}));
  // Without a specification only the lock changes.
  EXPECT_EQ(editorAt(640, 360, false).toggledLock(), (std::pair<bool, std::optional<ResizeSpec>>{false, std::nullopt}));
}

TEST(JoinedDimensions, ChoosingAMethodTakesTheShownSize) {
  // The stored ratio 1.5 differs from the shown 16:9 on purpose, so the expected 1.5 can come from
  // the specification alone.
  DimensionEditor editor = editorAt(1280, 720, false, ResizeSpec{"fit", 1280, 720, 1.5});
  EXPECT_EQ(editor.chooseMode("fill"), (ResizeSpec{"fill", 1280, 720, 1.5}));
  EXPECT_EQ(editor.chooseMode(std::nullopt), std::nullopt);
  editor.aspectLocked = false;
  EXPECT_EQ(editor.chooseMode("stretch"), (ResizeSpec{"stretch", 1280, 720, std::nullopt}));
}

TEST(JoinedDimensions, PresetsMatchPicturesWithinTheOutputLimits) {
  const std::vector<PresetSource> pictures{{"wide.mp4", 1279, 719}, {"tiny.png", 1, 1}};
  const auto video = editorAt(1278, 718, false).presets(true, pictures);
  // The recommended size comes first, then one entry for each picture in the order given.
  ASSERT_EQ(video.size(), 3u);
  // Video steps by 2, so 1279 goes down to 1278. The one pixel picture goes down to 0, which is
  // disabled.
  EXPECT_EQ(video[1].value, 1278);
  EXPECT_EQ(video[1].label, "1278 px \u2014 Match wide.mp4 width (adjusted from 1279 px)");
  EXPECT_FALSE(video[1].disabled);
  EXPECT_EQ(video[2].label, "0 px \u2014 Match tiny.png width (outside output limits)");
  EXPECT_TRUE(video[2].disabled);

  // With a step of 1 the GIF needs no adjustment of 1279, so the label names no other size, but
  // the value exceeds the GIF limit.
  const auto gif = editorAt(640, 360, true).presets(true, pictures);
  EXPECT_EQ(gif[1].label, "1279 px \u2014 Match wide.mp4 width (outside output limits)");
  EXPECT_TRUE(gif[1].disabled);
  EXPECT_EQ(gif[0].label, "640 px \u2014 Recommended");
}

TEST(JoinedDimensions, TheRecommendedSizeStaysWithinTheLimits) {
  struct Case {
    const char* what;
    int autoWidth, autoHeight;
    bool gif, locked;
    int width, height;  // recommended per axis
  };
  const Case cases[] = {
      {"16:9 at full HD stays", 1920, 1080, false, true, 1920, 1080},
      // A tall 9:16 GIF canvas: its width is capped by the 960 px height.
      {"tall GIF", 540, 960, true, true, 540, 960},
      // Unlocked video: the pixel limit over the other side.
      {"unlocked square", 1920, 1920, false, false, 1092, 1092},
  };
  for (const Case& c : cases) {
    // For the unlocked square, 1092 beside 1920 makes 2,096,640 pixels, while the next even size,
    // 1094, would make 2,100,480.
    DimensionEditor editor = editorAt(c.autoWidth, c.autoHeight, c.gif);
    editor.aspectLocked = c.locked;
    EXPECT_EQ(editor.recommended(true), c.width) << c.what;
    EXPECT_EQ(editor.recommended(false), c.height) << c.what;
  }
}

}  // namespace
}  // namespace corvelo
