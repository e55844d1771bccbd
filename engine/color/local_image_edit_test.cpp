/*
 * Runs both edits from end to end on small pictures drawn by a function of x and y. PictureItem
 * encodes the pixels as PNG, localImageEdit answers a new PNG, and its decoded pixels are compared
 * exactly, which works because PNG is lossless. The file name, the background search and the tone
 * curve are also called directly for their edge values. ImageMagick's identify gives a second
 * opinion on the format and size of the results.
 */
#include "engine/color/local_image_edit.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "engine/color/border_background.hpp"
#include "engine/color/enhance_tones.hpp"
#include "engine/image_codecs/image_encoding.hpp"
#include "engine/image_codecs/still_image_decode.hpp"
#include "engine/image_codecs/test_files.hpp"
#include "engine/image/test_pictures.hpp"

namespace corvelo {
namespace {

using test::pixelAt;
using test::Rgba;

using test::kWhite;
using test::kRed;

// A still image item made from straight pixels chosen per position.
struct PictureItem {
  SourceFacts facts;
  MediaFile file;
  // Pixels are appended row by row from the top, four bytes each, in the order writeRgba takes
  // them.
  PictureItem(const std::string& name, int width, int height, const std::function<Rgba(int, int)>& colourAt) {
    Bytes rgba;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const Rgba c = colourAt(x, y);
        rgba.insert(rgba.end(), {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                                 static_cast<std::uint8_t>(c.b), static_cast<std::uint8_t>(c.a)});
      }
    }
    Canvas picture(width, height);
    picture.writeRgba(rgba);
    // Nothing probes the file here, so the facts are set by hand and must agree with the encoded
    // picture.
    facts.kind = SourceKind::image;
    facts.inputFormat = "PNG";
    facts.width = width;
    facts.height = height;
    file = test::mediaFile(name, encodeImage(picture, OutputFormat::png).bytes, "image/png");
  }
  RenderItem item() const { return {facts, file}; }
};

Canvas decoded(const MediaFile& file) { return loadImage(file); }

// identify's "format width×height" of a file, written into `folder`.
std::string identified(const test::TestFolder& folder, const MediaFile& file) {
  const std::string path = folder / "edited.png";
  test::writeBytes(path, *file.bytes);
  return test::runOutput("identify -format '%m %wx%h' '" + path + "'");
}

// Expects both the error type and its exact text, since callers show that text. An exception of
// another type is not caught here and fails the test.
void expectUnsuitable(const PictureItem& picture) {
  try {
    localImageEdit(picture.item(), LocalEditKind::cutout);
    ADD_FAILURE() << "the cutout accepted " << picture.file.name;
  } catch (const CutoutUnsuitableError& error) {
    EXPECT_STREQ(error.what(), "This cutout works best with a solid background and a distinct subject.");
  }
}

TEST(LocalEditFileName, DropsOnlyTheLastExtension) {
  const struct {
    const char* item;
    LocalEditKind kind;
    const char* file;
  } cases[] = {
      {"Beach.photo.JPG", LocalEditKind::cutout, "Beach.photo-cutout.png"},
      {"shot.png", LocalEditKind::enhance, "shot-enhance.png"},
      {"scan", LocalEditKind::cutout, "scan-cutout.png"},
      {".hidden", LocalEditKind::cutout, ".hidden-cutout.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(localEditFileName(c.item, c.kind), c.file) << c.item;
}

TEST(Cutout, ClearsTheBorderBackgroundButNotEnclosedAreasOrFarColours) {
  // 20 × 20: a near-white background (within 42 of the corner) around a red
  // ring with a white centre; a light grey patch at the right edge lies 51
  // away from white and stops the fill.
  const PictureItem photo("Product.shot.png", 20, 20, [](int x, int y) -> Rgba {
    if (x >= 17 && y >= 8 && y < 12) return {225, 225, 225, 255};
    const bool ring = x >= 5 && x < 15 && y >= 5 && y < 15;
    const bool centre = x >= 8 && x < 12 && y >= 8 && y < 12;
    if (ring && !centre) return kRed;
    if (ring) return kWhite;
    // The right half is 20, 15 and 10 levels below white, a distance of about 27 (the root of
    // 725), so the fill crosses into it.
    return x < 10 ? kWhite : Rgba{235, 240, 245, 255};
  });
  const MediaFile out = localImageEdit(photo.item(), LocalEditKind::cutout);
  EXPECT_EQ(out.name, "Product.shot-cutout.png");
  EXPECT_EQ(out.mimeType, "image/png");

  const Canvas result = decoded(out);
  EXPECT_EQ(pixelAt(result, 0, 0).a, 0);
  EXPECT_EQ(pixelAt(result, 19, 19).a, 0);  // the near-white half
  EXPECT_EQ(pixelAt(result, 2, 10).a, 0);
  EXPECT_EQ(pixelAt(result, 6, 6), kRed);
  EXPECT_EQ(pixelAt(result, 10, 10), kWhite);  // enclosed by the subject
  // The patch touches the border yet stays opaque: lying on the border is not enough, the colour
  // must be near the background too.
  EXPECT_EQ(pixelAt(result, 18, 10), (Rgba{225, 225, 225, 255}));

  test::TestFolder folder;
  EXPECT_EQ(identified(folder, out), "PNG 20x20");
}

TEST(Cutout, BackgroundReachesExactlyTheKeyDistance) {
  // One row, every pixel on the border: white, 42 away, 43 away, 42 away in blue only.
  const Bytes rgba = {255, 255, 255, 9, 255, 255, 213, 255, 255, 255, 212, 255, 255, 255, 213, 0};
  // 213 is 255 - 42 and still counts, 212 does not. The last pixel is found although its only
  // neighbour is not, because border pixels are starting points themselves. The alpha values 9 and
  // 0 play no part.
  EXPECT_EQ(borderBackgroundPixels(rgba.data(), 4, 1), (std::vector<std::uint32_t>{0, 1, 3}));
}

TEST(Cutout, FillsOnlyThroughDirectNeighbours) {
  // A red block from 2 to 7 with a white notch at its corner (2, 2) and a
  // white pixel at (3, 3), which touches the notch only diagonally.
  const PictureItem picture("notch.png", 10, 10, [](int x, int y) -> Rgba {
    const bool block = x >= 2 && x < 8 && y >= 2 && y < 8;
    const bool white = !block || (x == 2 && y == 2) || (x == 3 && y == 3);
    return white ? kWhite : kRed;
  });
  const Canvas result = decoded(localImageEdit(picture.item(), LocalEditKind::cutout));
  // The notch has background at (1, 2) and (2, 1). All four direct neighbours of (3, 3) are red,
  // so the fill cannot get there.
  EXPECT_EQ(pixelAt(result, 2, 2).a, 0);
  EXPECT_EQ(pixelAt(result, 3, 3), kWhite);
  EXPECT_EQ(pixelAt(result, 3, 2), kRed);
}

TEST(Cutout, AcceptsBackgroundsFromTwoToNinetyEightPercent) {
  // 10 × 10 pictures whose background is exactly n pixels.
  const auto topRowWhite = [](int n) {
    return PictureItem("row.png", 10, 10, [n](int x, int y) { return y == 0 && x < n ? kWhite : kRed; });
  };
  // Here n counts the red subject, so the background is 100 - n pixels.
  const auto redInside = [](int n) {
    return PictureItem("inside.png", 10, 10, [n](int x, int y) { return y == 5 && x >= 2 && x < 2 + n ? kRed : kWhite; });
  };
  // Both limits are inclusive. For 100 pixels, 2 × 50 = 100 is not below 100 and 98 × 50 = 4900 is
  // not above 100 × 49 = 4900, while 1 gives 50 and 99 gives 4950, which are refused.
  EXPECT_NO_THROW(localImageEdit(topRowWhite(2).item(), LocalEditKind::cutout));
  EXPECT_NO_THROW(localImageEdit(redInside(2).item(), LocalEditKind::cutout));
  expectUnsuitable(topRowWhite(1));  // 1 % of the picture
  expectUnsuitable(redInside(1));    // 99 %
  expectUnsuitable(redInside(0));    // a blank picture: 100 %
}

TEST(Enhance, LiftsDarkerTonesAndKeepsBlackWhiteAndAlpha) {
  EXPECT_EQ(enhancedLevel(0), 0);
  EXPECT_EQ(enhancedLevel(255), 255);
  // The lift is largest in the darker tones and fades out towards white: 85 gains 11, 128 gains 9
  // and 254 nothing.
  EXPECT_EQ(enhancedLevel(85), 96);
  EXPECT_EQ(enhancedLevel(30), 37);
  EXPECT_EQ(enhancedLevel(128), 137);
  EXPECT_EQ(enhancedLevel(254), 254);

  // The last pixel is fully transparent, to show that the edit leaves alpha alone.
  const PictureItem picture("dim.jpeg.png", 3, 1, [](int x, int) -> Rgba {
    if (x == 0) return {0, 85, 255, 255};
    if (x == 1) return {128, 30, 200, 255};
    return {0, 0, 0, 0};
  });
  const MediaFile out = localImageEdit(picture.item(), LocalEditKind::enhance);
  EXPECT_EQ(out.name, "dim.jpeg-enhance.png");
  EXPECT_EQ(out.mimeType, "image/png");
  const Canvas result = decoded(out);
  // Each channel goes through the curve by itself: 0 stays, 85 becomes 96, 255 stays.
  EXPECT_EQ(pixelAt(result, 0, 0), (Rgba{0, 96, 255, 255}));
  EXPECT_EQ(pixelAt(result, 1, 0), (Rgba{137, 37, 203, 255}));
  EXPECT_EQ(pixelAt(result, 2, 0), (Rgba{0, 0, 0, 0}));

  test::TestFolder folder;
  EXPECT_EQ(identified(folder, out), "PNG 3x1");
}

}  // namespace
}  // namespace corvelo
