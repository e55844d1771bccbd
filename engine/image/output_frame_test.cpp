#include "engine/image/output_frame.hpp"

#include <gtest/gtest.h>

#include "engine/gif/test_gif_bytes.hpp"
#include "engine/image/create_canvas.hpp"
#include "engine/image_codecs/image_encoding.hpp"
#include "engine/image_codecs/picture_decoders.hpp"
#include "engine/image_codecs/still_image_decode.hpp"
#include "engine/image/still_image_export.hpp"
#include "engine/image_codecs/test_files.hpp"
#include "engine/image/test_pictures.hpp"
#include "engine/settings/test_sources.hpp"

namespace corvelo {
namespace {

using test::near;
using test::pixelAt;
using test::Rgba;

using test::kRed;
using test::kBlue;
using test::kBlack;
using test::kClear;

// A still image item of a 20 × 10 PNG: left half red, right half blue.
struct StillItem {
  SourceFacts facts;
  MediaFile file;
  StillItem(const Canvas& picture) {
    facts.kind = SourceKind::image;
    facts.inputFormat = "PNG";
    facts.width = picture.width();
    facts.height = picture.height();
    file = test::mediaFile("item.png", encodeImage(picture, OutputFormat::png).bytes, "image/png");
  }
  RenderItem item() const { return {facts, file}; }
};

OutputSettings sized(OutputFormat format, int width, int height, const std::string& fit) {
  OutputSettings settings;
  settings.format = format;
  settings.resizeMode = "both";
  settings.width = width;
  settings.height = height;
  settings.fit = fit;
  return settings;
}

class OutputFrame : public testing::Test {
 protected:
  StillItem wide{test::halvesCanvas(20, 10, kRed, kBlue)};
};

TEST_F(OutputFrame, ContainPadsCoverCropsAndFillStretchesAroundTheCentre) {
  // contain: 20 × 10 into 20 × 20 leaves transparent bands above and below.
  Canvas contain = renderOutputFrame(wide.item(), sized(OutputFormat::png, 20, 20, "contain"), 0);
  EXPECT_EQ(contain.width(), 20);
  EXPECT_EQ(contain.height(), 20);
  EXPECT_EQ(pixelAt(contain, 10, 1), kClear);
  EXPECT_EQ(pixelAt(contain, 10, 18), kClear);
  EXPECT_EQ(pixelAt(contain, 2, 10), kRed);
  EXPECT_EQ(pixelAt(contain, 17, 10), kBlue);

  // cover: scaled to 40 × 20 and cropped equally left and right, so the
  // seam stays in the middle and both colours fill their half.
  Canvas cover = renderOutputFrame(wide.item(), sized(OutputFormat::png, 20, 20, "cover"), 0);
  EXPECT_EQ(pixelAt(cover, 2, 1), kRed);
  EXPECT_EQ(pixelAt(cover, 17, 18), kBlue);

  // fill: stretched to 10 × 20 with no padding anywhere.
  Canvas fill = renderOutputFrame(wide.item(), sized(OutputFormat::png, 10, 20, "fill"), 0);
  EXPECT_EQ(pixelAt(fill, 1, 0), kRed);
  EXPECT_EQ(pixelAt(fill, 8, 19), kBlue);
}

TEST_F(OutputFrame, GifZoomCropsAroundTheCentreAndOnlyForGif) {
  // A picture with a distinct border: zoom 2 pushes the border out of view.
  Canvas framed = test::solidCanvas(20, 20, {0, 255, 0, 255});
  Canvas inner = test::solidCanvas(1, 1, kRed);
  framed.drawPicture(inner, 5, 5, 10, 10);
  const StillItem item(framed);
  OutputSettings gif = sized(OutputFormat::gif, 20, 20, "contain");
  gif.gifZoom = 2;
  const Canvas zoomed = renderOutputFrame(item.item(), gif, 0);
  EXPECT_EQ(pixelAt(zoomed, 2, 2), kRed) << "the red centre now fills the canvas";
  EXPECT_EQ(pixelAt(zoomed, 17, 17), kRed);
  OutputSettings png = gif;
  png.format = OutputFormat::png;
  EXPECT_EQ(pixelAt(renderOutputFrame(item.item(), png, 0), 0, 0), (Rgba{0, 255, 0, 255}));
}

TEST_F(OutputFrame, PictureAtItsOwnSizeComesOutPixelForPixel) {
  // Translucent and clear halves: nothing may be blended, darkened or filled.
  const Rgba translucent{200, 40, 10, 128};
  const StillItem item(test::halvesCanvas(20, 10, translucent, kClear));
  const Canvas decoded = loadImage(item.file);
  const Canvas out = renderOutputFrame(item.item(), sized(OutputFormat::png, 20, 10, "contain"), 0);
  ASSERT_EQ(out.width(), 20);
  ASSERT_EQ(out.height(), 10);
  EXPECT_EQ(out.readRgba(), decoded.readRgba());
  EXPECT_EQ(pixelAt(out, 15, 5), kClear);

  // A background still goes under it.
  OutputSettings settings = sized(OutputFormat::png, 20, 10, "contain");
  settings.outputBackground = OutputBackground{"#00ff00", false};
  EXPECT_EQ(pixelAt(renderOutputFrame(item.item(), settings, 0), 15, 5), (Rgba{0, 255, 0, 255}));
}

// Moving pictures lie on black: where an animated GIF's frame is clear the
// output is black, even when the frame covers the output exactly; opaque
// frames come through as they are.
TEST_F(OutputFrame, AnimatedFramesLieOnBlackWhereTheyAreClear) {
  // One 4 × 2 frame: the left half red, the right half the transparent index.
  test::TestGifBuilder builder(4, 2, {0xFF0000, 0x0000FF});
  test::TestGifFrame frame;
  frame.width = 4;
  frame.height = 2;
  frame.indices = {0, 0, 1, 1, 0, 0, 1, 1};
  frame.transparent = 1;
  builder.frame(frame);
  const MediaFile file = test::mediaFile("a.gif", builder.finish());
  const SourceFacts facts = test::animatedGif(4, 2, 0.1);
  OutputSettings settings;
  settings.format = OutputFormat::png;
  settings.resizeMode = "original";
  const Canvas picture = renderOutputFrame(RenderItem{facts, file}, settings, 0);
  ASSERT_EQ(picture.width(), 4);
  EXPECT_EQ(pixelAt(picture, 0, 1), kRed);
  EXPECT_EQ(pixelAt(picture, 3, 1), kBlack);
}

TEST_F(OutputFrame, BackgroundFillsPaddingUnlessTransparentExceptForJpeg) {
  OutputSettings settings = sized(OutputFormat::png, 20, 20, "contain");
  settings.outputBackground = OutputBackground{"#ff0000", true};
  EXPECT_EQ(pixelAt(renderOutputFrame(wide.item(), settings, 0), 10, 1), kClear) << "transparent png keeps padding clear";

  settings.outputBackground->transparent = false;
  settings.outputBackground->color = "#00ff00";
  EXPECT_EQ(pixelAt(renderOutputFrame(wide.item(), settings, 0), 10, 1), (Rgba{0, 255, 0, 255}));

  // "jpg" ignores the transparent flag: red shows where the picture is clear.
  const StillItem clear(test::halvesCanvas(20, 20, kBlue, kClear));
  OutputSettings jpg = sized(OutputFormat::jpg, 20, 20, "contain");
  jpg.outputBackground = OutputBackground{"#ff0000", true};
  EXPECT_EQ(pixelAt(renderOutputFrame(clear.item(), jpg, 0), 17, 10), kRed);
  // Without a background a JPEG export shows white there.
  jpg.outputBackground.reset();
  const EncodedImage exported = exportStillImage(clear.item(), jpg, CancelToken());
  EXPECT_EQ(exported.mimeType, "image/jpeg");
  const Canvas back = loadImage(test::mediaFile("out.jpg", exported.bytes, exported.mimeType));
  EXPECT_TRUE(near(pixelAt(back, 17, 10), Rgba{255, 255, 255, 255}, 4)) << pixelAt(back, 17, 10);
  EXPECT_TRUE(near(pixelAt(back, 2, 10), kBlue, 24)) << pixelAt(back, 2, 10);
}

// A large JPEG drawn small is decoded smaller in the DCT; the output must be
// the picture a full decode gives, within what resizing itself changes, and
// fill the frame to its edges.
TEST(OutputFrameJpeg, ScaledDecodeMatchesTheFullDecode) {
  test::TestFolder folder;
  const Bytes jpeg = test::makeMedia(folder, "photo.jpg", "-f lavfi -i testsrc2=s=2406x1604 -frames:v 1 -q:v 2");
  ASSERT_FALSE(jpeg.empty());
  EXPECT_EQ(decodeJpegPicture(jpeg, FrameSize{600, 400}).width(), 602) << "a quarter, rounded up, still covers 600";
  EXPECT_EQ(decodeJpegPicture(jpeg, FrameSize{1300, 400}).width(), 2406) << "half would not cover 1300";

  SourceFacts facts;
  facts.kind = SourceKind::image;
  facts.inputFormat = "JPEG";
  facts.width = 2406;
  facts.height = 1604;
  const MediaFile file = test::mediaFile("photo.jpg", jpeg, "image/jpeg");
  OutputSettings settings;
  settings.format = OutputFormat::png;
  settings.resizeMode = "width";
  settings.width = 600;
  const Canvas scaled = renderOutputFrame(RenderItem{facts, file}, settings, 0);
  const Canvas full = createCanvas(decodeJpegPicture(jpeg), scaled.width(), scaled.height());
  ASSERT_EQ(scaled.width(), 600);
  double difference = 0;
  for (int y = 0; y < scaled.height(); ++y) {
    for (int x = 0; x < scaled.width(); ++x) {
      const Rgba a = pixelAt(scaled, x, y);
      const Rgba b = pixelAt(full, x, y);
      difference += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
    }
    // 2406 × 1604 fills 600 × 400 exactly; the quarter-size decode (602 ×
    // 401) has another shape, yet every edge pixel stays covered.
    EXPECT_EQ(pixelAt(scaled, 0, y).a, 255);
    EXPECT_EQ(pixelAt(scaled, scaled.width() - 1, y).a, 255);
  }
  const double mean = difference / (3.0 * scaled.width() * scaled.height());
  EXPECT_LT(mean, 4) << "mean difference per channel";
}

}  // namespace
}  // namespace corvelo
