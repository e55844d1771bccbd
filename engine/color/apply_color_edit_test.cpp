/*
 * Tests the colour edit at two levels. The first tests run it on small canvases with colours
 * chosen so that their distances are easy to work out, covering the radius, the feather, both
 * modes and the failures. The fixture at the end sends a PNG through the export and the frame
 * rendering, to show that the edit takes effect there and where it falls in the order of steps.
 * One of those tests also needs the identify command.
 */
#include "engine/color/apply_color_edit.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "engine/failure.hpp"
#include "engine/image_codecs/image_encoding.hpp"
#include "engine/image/output_frame.hpp"
#include "engine/image_codecs/still_image_decode.hpp"
#include "engine/image/still_image_export.hpp"
#include "engine/image_codecs/test_files.hpp"
#include "engine/image/test_pictures.hpp"

namespace corvelo {
namespace {

using nlohmann::json;
using test::pixelAt;
using test::Rgba;

// A one-row canvas of the given pixels, edited, read back.
std::vector<Rgba> edited(const std::vector<Rgba>& pixels, const ColorMatch& match) {
  Canvas canvas(static_cast<int>(pixels.size()), 1);
  Bytes rgba;
  for (const Rgba& p : pixels) {
    rgba.insert(rgba.end(), {static_cast<std::uint8_t>(p.r), static_cast<std::uint8_t>(p.g),
                             static_cast<std::uint8_t>(p.b), static_cast<std::uint8_t>(p.a)});
  }
  canvas.writeRgba(rgba);
  applyColorEdit(canvas, match);
  std::vector<Rgba> result;
  for (int x = 0; x < canvas.width(); ++x) result.push_back(pixelAt(canvas, x, 0));
  return result;
}

// Takes the path the settings take, from record to checked match. value() throws when the record
// asks for no edit, so such a record fails the test instead of passing unnoticed.
std::vector<Rgba> edited(const std::vector<Rgba>& pixels, const json& record) {
  return edited(pixels, checkColorEdit(colorEditFromJson(record)).value());
}

// Source black makes a pixel's distance simply the length of its RGB vector. The blue replacement
// matters in replace mode only.
ColorMatch blackMatch(ColorEditMode mode, double radius, double edgeWidth) {
  return ColorMatch{mode, Rgb{0, 0, 0}, Rgb{0, 0, 255}, radius, edgeWidth};
}

TEST(ApplyColorEdit, MatchesUpToTheRadiusInclusive) {
  // Distances from black: (30, 40, 0) is exactly 50, (30, 39, 0) 49.2 and
  // (1, 50, 0) 50.01.
  const auto out = edited({{30, 40, 0, 255}, {30, 39, 0, 255}, {1, 50, 0, 255}},
                          blackMatch(ColorEditMode::transparent, 50, 0));
  EXPECT_EQ(out[0].a, 0);
  EXPECT_EQ(out[1].a, 0);
  // Just 0.01 beyond the radius with no edge width, so the weight is 0 and the pixel comes back
  // unchanged.
  EXPECT_EQ(out[2], (Rgba{1, 50, 0, 255}));
}

TEST(ApplyColorEdit, ToleranceIsAShareOfTheLargestDistance) {
  // White at tolerance 8: radius 35.33. 235 grey is 34.64 away, 234 grey 36.37.
  const json white{{"mode", "transparent"}, {"source", "#FFFFFF"}};
  // The record names no tolerance, so the outcome rests on the default. The outer two greys lie
  // well clear of the limit, 240 at 25.98 and 230 at 43.30, while the inner two sit close to it on
  // either side.
  const auto out = edited({{240, 240, 240, 255}, {235, 235, 235, 255}, {234, 234, 234, 255}, {230, 230, 230, 255}},
                          white);
  EXPECT_EQ(out[0].a, 0);
  EXPECT_EQ(out[1].a, 0);
  EXPECT_EQ(out[2], (Rgba{234, 234, 234, 255}));
  EXPECT_EQ(out[3], (Rgba{230, 230, 230, 255}));

  // Tolerance 100 reaches every colour, even the opposite corner.
  json everything = white;
  // The radius becomes the full black-to-white distance, about 441.67. Black lies exactly that far
  // from white, so it is matched only because the radius is inclusive.
  everything["tolerance"] = 100;
  for (const Rgba& p : edited({{0, 0, 0, 255}, {255, 0, 0, 255}, {12, 200, 90, 255}}, everything)) {
    EXPECT_EQ(p.a, 0);
  }
}

TEST(ApplyColorEdit, FeatherFadesLinearlyBeyondTheRadius) {
  // Radius 50, edge 100: weight 1 at 50, ½ at 100 (alpha 127.5 rounds up),
  // ¼ at 125, 0 at 150 and beyond.
  const auto out = edited({{30, 40, 0, 255}, {60, 80, 0, 255}, {75, 100, 0, 255}, {90, 120, 0, 255}, {0, 200, 0, 255}},
                          blackMatch(ColorEditMode::transparent, 50, 100));
  EXPECT_EQ(out[0].a, 0);
  EXPECT_EQ(out[1].a, 128);
  // The distance is 125, so the weight is 1 − 75 / 100 = 0.25 and the alpha 255 × 0.75 = 191.25,
  // rounded to 191.
  EXPECT_EQ(out[2].a, 191);
  EXPECT_EQ(out[3].a, 255);
  EXPECT_EQ(out[4].a, 255);

  // Through the settings: white, tolerance 8, feather 10 takes 230 grey to
  // weight 0.8196, so alpha 255 becomes 46.
  const auto soft = edited({{230, 230, 230, 255}},
                           json{{"mode", "transparent"}, {"source", "#ffffff"}, {"tolerance", 8}, {"feather", 10}});
  // 230 grey is 43.30 from white, 7.97 beyond the radius of 35.33. The edge is 10 percent of
  // 441.67, so 44.17 wide, and 7.97 / 44.17 leaves 0.1804 of the alpha: 46.
  EXPECT_EQ(soft[0].a, 46);
  // The canvas keeps colour premultiplied, so a faint pixel's RGB comes back a little off.
  EXPECT_TRUE(test::near(soft[0], Rgba{230, 230, 230, 46}, 4)) << soft[0];
}

TEST(ApplyColorEdit, ReplaceBlendsTowardsTheReplacementAndKeepsAlpha) {
  const auto out = edited({{30, 40, 0, 255}, {60, 80, 0, 255}, {0, 200, 0, 255}, {10, 10, 10, 200}},
                          blackMatch(ColorEditMode::replace, 50, 100));
  EXPECT_EQ(out[0], (Rgba{0, 0, 255, 255}));  // weight 1: the replacement itself
  EXPECT_EQ(out[1], (Rgba{30, 40, 128, 255}));  // weight ½, 127.5 rounds up
  EXPECT_EQ(out[2], (Rgba{0, 200, 0, 255}));  // weight 0: untouched
  EXPECT_EQ(out[3].a, 200);
  // (10, 10, 10) is 17.3 from black, inside the radius, so the colour is replaced outright while
  // alpha stays at 200. The tolerance of 1 allows for the premultiplied round trip.
  EXPECT_TRUE(test::near(out[3], Rgba{0, 0, 255, 200}, 1)) << out[3];
}

TEST(ApplyColorEdit, LeavesFullyTransparentPixelsAlone) {
  // Transparent pixels read as (0, 0, 0, 0), right on the source colour.
  const auto out = edited({{0, 0, 0, 0}, {0, 0, 0, 255}}, blackMatch(ColorEditMode::replace, 441.673, 0));
  EXPECT_EQ(out[0], (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(out[1], (Rgba{0, 0, 255, 255}));
}

TEST(ApplyColorEdit, RefusesAnUnknownModeOnlyWhenThereIsAPixelToEdit) {
  const ColorMatch unknown = blackMatch(ColorEditMode::unsupported, 10, 0);
  // The second pixel is given a colour but no alpha, and still does not count as something to
  // edit.
  EXPECT_NO_THROW(edited({{0, 0, 0, 0}, {9, 9, 9, 0}}, unknown));
  try {
    // An alpha of 1 is enough for the refusal. The try block is used in place of EXPECT_THROW so
    // that the message can be compared too.
    edited({{0, 0, 0, 0}, {200, 9, 9, 1}}, unknown);
    ADD_FAILURE() << "an unknown mode was applied";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "Choose a supported color edit.");
  }
}

TEST(ApplyColorEdit, FailsWithoutTouchingTheCanvas) {
  Canvas canvas = test::solidCanvas(2, 2, {255, 255, 255, 255});
  OutputSettings settings;
  // The feather of 150 is what gets refused. The canvas is white, right on the source colour, so
  // its pixels would have been cleared had the pass begun.
  settings.colorEdit = json{{"mode", "transparent"}, {"source", "#ffffff"}, {"feather", 150}};
  EXPECT_THROW(applyColorEdit(canvas, settings), Failure);
  EXPECT_EQ(pixelAt(canvas, 1, 1), (Rgba{255, 255, 255, 255}));
}

// A 20 × 20 PNG item: white, with a red square from 5 to 15.
class ColorEditInOutput : public testing::Test {
 protected:
  // A single red pixel is stretched to 10 × 10 at (5, 5), so (1, 1) samples the white border and
  // (10, 10) the square in the tests below. PNG is lossless, which lets them compare exact
  // colours.
  void SetUp() override {
    Canvas picture = test::solidCanvas(20, 20, {255, 255, 255, 255});
    picture.drawPicture(test::solidCanvas(1, 1, {255, 0, 0, 255}), 5, 5, 10, 10);
    facts.kind = SourceKind::image;
    facts.inputFormat = "PNG";
    facts.width = facts.height = 20;
    file = test::mediaFile("square.png", encodeImage(picture, OutputFormat::png).bytes, "image/png");
  }
  // Red is about 360.6 from white, far beyond the default radius, so this edit clears the border
  // and leaves the square whole.
  OutputSettings pngWithWhiteRemoved() const {
    OutputSettings settings;
    settings.format = OutputFormat::png;
    settings.colorEdit = json{{"mode", "transparent"}, {"source", "#ffffff"}};
    return settings;
  }
  SourceFacts facts;
  MediaFile file;
};

TEST_F(ColorEditInOutput, PngExportCarriesTheEditedPixels) {
  const EncodedImage png = exportStillImage({facts, file}, pngWithWhiteRemoved(), CancelToken());
  // Decoding the export again shows that the cleared alpha reached the file, not just the canvas.
  const Canvas decoded = loadImage(test::mediaFile("out.png", png.bytes, "image/png"));
  EXPECT_EQ(pixelAt(decoded, 1, 1), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(pixelAt(decoded, 10, 10), (Rgba{255, 0, 0, 255}));

  // An independent reader sees the same file.
  test::TestFolder folder;
  const std::string path = folder / "out.png";
  test::writeBytes(path, png.bytes);
  EXPECT_EQ(test::runOutput("identify -format '%m %w %h' '" + path + "'"), "PNG 20 20");
  EXPECT_EQ(test::runOutput("identify -format '%[pixel:p{1,1}] %[pixel:p{10,10}]' '" + path + "'"),
            "srgba(0,0,0,0) srgba(255,0,0,1)");
}

TEST_F(ColorEditInOutput, RunsBeforeTheBackgroundFillsTheCleared) {
  OutputSettings settings = pngWithWhiteRemoved();
  settings.outputBackground = OutputBackground{"#00ff00", false};
  // The order shows in the corner pixel: with the fill first, the opaque white would have covered
  // the green and then been cleared, leaving (0, 0, 0, 0).
  const Canvas canvas = renderOutputFrame({facts, file}, settings, 0);
  EXPECT_EQ(pixelAt(canvas, 1, 1), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(pixelAt(canvas, 10, 10), (Rgba{255, 0, 0, 255}));
}

TEST_F(ColorEditInOutput, AFailingEditFailsTheOutput) {
  OutputSettings settings = pngWithWhiteRemoved();
  // A colour name is not six hex digits. The failure must travel out of the rendering with its
  // message intact, without a frame being returned unedited.
  settings.colorEdit = json{{"mode", "replace"}, {"source", "white"}};
  try {
    renderOutputFrame({facts, file}, settings, 0);
    ADD_FAILURE() << "rendered with an invalid colour";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "Choose a valid six-digit color.");
  }
}

}  // namespace
}  // namespace corvelo
