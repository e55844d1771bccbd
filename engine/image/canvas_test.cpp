/*
 * Checks canvas pixels against values worked out by hand: straight RGBA written and read back,
 * pictures drawn to scale, a colour laid underneath, and the size limits of created canvases. Each
 * test builds its own small canvases and shares no state. Comparisons are exact where a pixel is
 * opaque or clear, and carry a tolerance where rounding or partial coverage comes in.
 */
#include "engine/image/canvas.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/failure.hpp"
#include "engine/image/create_canvas.hpp"
#include "engine/image/pixel_rows.hpp"
#include "engine/image/test_pictures.hpp"

namespace corvelo {
namespace {

using test::pixelAt;
using test::Rgba;

TEST(Canvas, KeepsStraightColoursThroughPremultipliedStorage) {
  // Opaque and transparent pixels come back exactly; translucent ones within
  // the rounding that 8-bit premultiplication allows.
  Canvas canvas(4, 1);
  EXPECT_EQ(pixelAt(canvas, 0, 0), (Rgba{0, 0, 0, 0})) << "a new canvas is transparent";
  const Bytes in{200, 100, 50, 255, 10, 20, 30, 0, 255, 128, 0, 128, 90, 180, 240, 17};
  canvas.writeRgba(in);
  const Bytes out = canvas.readRgba();
  EXPECT_EQ(pixelAt(out, 4, 0, 0), (Rgba{200, 100, 50, 255}));
  EXPECT_EQ(pixelAt(out, 4, 1, 0), (Rgba{0, 0, 0, 0}));
  EXPECT_TRUE(test::near(pixelAt(out, 4, 2, 0), Rgba{255, 128, 0, 128}, 1)) << pixelAt(out, 4, 2, 0);
  // At alpha 17 one stored step is worth 255 / 17 = 15 straight levels, so rounding can be off by
  // up to 7.5; at alpha 128 a step is about 2.
  EXPECT_TRUE(test::near(pixelAt(out, 4, 3, 0), Rgba{90, 180, 240, 17}, 8)) << pixelAt(out, 4, 3, 0);

  // Laid over white, a half-transparent red becomes pink, as drawn over white.
  std::uint8_t bgrx[16];
  overWhiteRow(canvas.row(0), bgrx, 4);
  EXPECT_EQ((Rgba{bgrx[2], bgrx[1], bgrx[0], bgrx[3]}), (Rgba{200, 100, 50, 255}));
  EXPECT_EQ((Rgba{bgrx[6], bgrx[5], bgrx[4], bgrx[7]}), (Rgba{255, 255, 255, 255}));
  // Stored bytes run B, G, R, so the indices are swapped back. Green is 128 × 128/255 + 127, about
  // 191; blue is 0 + 127.
  EXPECT_TRUE(test::near(Rgba{bgrx[10], bgrx[9], bgrx[8], bgrx[11]}, Rgba{255, 191, 127, 255}, 1));
}

TEST(Canvas, DrawsScaledPicturesWithFullCoverageToTheEdges) {
  // A 2 × 1 picture stretched over 8 × 4: the edges keep full opacity (no
  // fading into the transparent outside) and the halves keep their colours.
  const Canvas picture = test::halvesCanvas(2, 1, {255, 0, 0, 255}, {0, 0, 255, 255});
  Canvas canvas(8, 4);
  canvas.drawPicture(picture, 0, 0, 8, 4);
  EXPECT_EQ(pixelAt(canvas, 0, 0), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(pixelAt(canvas, 7, 3), (Rgba{0, 0, 255, 255}));
  // The centre of pixel 3 maps to 3.5 / 4 = 0.875 in the picture, just left of the seam at 1.
  const Rgba middle = pixelAt(canvas, 3, 2);
  EXPECT_EQ(middle.a, 255);
  EXPECT_GT(middle.r, middle.b) << "smoothing blends, but the left half stays mostly red";

  // A fractional rectangle covers part of its border pixels.
  Canvas partial(4, 1);
  // The rectangle spans 0.5 to 3.5, so pixels 0 and 3 are half covered: 255 / 2 is about 128.
  partial.drawPicture(test::solidCanvas(1, 1, {0, 255, 0, 255}), 0.5, 0, 3, 1);
  EXPECT_NEAR(pixelAt(partial, 0, 0).a, 128, 2);
  EXPECT_EQ(pixelAt(partial, 1, 0), (Rgba{0, 255, 0, 255}));
  EXPECT_NEAR(pixelAt(partial, 3, 0).a, 128, 2);
}

TEST(Canvas, FillUnderShowsThroughTransparentAndTranslucentPixelsOnly) {
  Canvas canvas = test::halvesCanvas(2, 1, {0, 0, 255, 255}, {0, 0, 0, 0});
  canvas.fillUnder(Rgb{255, 0, 0});
  EXPECT_EQ(pixelAt(canvas, 0, 0), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(pixelAt(canvas, 1, 0), (Rgba{255, 0, 0, 255}));
}

TEST(CreateCanvas, ChecksSizesAndCanStartFromWhite) {
  const Canvas clear = test::solidCanvas(2, 2, {0, 0, 0, 0});
  EXPECT_EQ(pixelAt(createCanvas(clear, 3, 5, true), 2, 4), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(pixelAt(createCanvas(clear, 3, 5), 2, 4), (Rgba{0, 0, 0, 0}));
  const char* message = "Image dimensions must fit within 16,384px per side and 64 megapixels.";
  // Each pair breaks one rule: 8001 × 8000 is 64,008,000 pixels though both sides are fine.
  for (const auto& [w, h] : std::vector<std::pair<double, double>>{
           {0, 10}, {10, 16385}, {8001, 8000}, {2.5, 3}, {std::nan(""), 1}}) {
    try {
      checkCanvasSize(w, h);
      ADD_FAILURE() << w << " × " << h << " accepted";
    } catch (const Failure& failure) {
      EXPECT_STREQ(failure.what(), message);
    }
  }
  // 63,995,904 pixels; one more row would pass 64,000,000.
  EXPECT_NO_THROW(checkCanvasSize(16384, 3906));
}

}  // namespace
}  // namespace corvelo
