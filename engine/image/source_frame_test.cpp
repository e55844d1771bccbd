/*
 * Checks the frames that the source, output and export functions deliver for video items. Clips
 * are generated from text recipes through makeMedia, wrapped with their facts in a VideoItem, then
 * judged by single pixels or by mean difference. H.264 and YUV conversion shift colours slightly,
 * so decoded pixels are compared with a tolerance, while padding is compared exactly where no
 * lossy encoding follows.
 */
#include "engine/image/source_frame.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "engine/failure.hpp"
#include "engine/image_codecs/image_encoding.hpp"
#include "engine/image/output_frame.hpp"
#include "engine/image_codecs/still_image_decode.hpp"
#include "engine/image/still_image_export.hpp"
#include "engine/image_codecs/test_files.hpp"
#include "engine/image/test_pictures.hpp"

namespace corvelo {
namespace {

using test::near;
using test::pixelAt;
using test::Rgba;

// One second at 4 frames per second, one colour per frame (red, green,
// blue, white), one key frame and B-frames, so that a frame time needs
// decoding from the start.
const char* kColourClip =
    "-f lavfi -i nullsrc=s=32x16:r=4:d=1 -vf \"format=rgb24,"
    "geq=r='255*(lt(T,0.2)+gt(T,0.7))':g='255*(between(T,0.2,0.3)+gt(T,0.7))':b='255*gt(T,0.45)',format=yuv420p\" "
    "-c:v libx264 -g 100 -bf 2";

// The file with its video track's matrix set to show it a quarter turn
// clockwise, as a phone's portrait recording is stored.
Bytes turnedClockwise(Bytes mp4) {
  // Overwrites the display matrix in the first tkhd box and leaves the coded pictures alone, so
  // the decoding side has to do the turning. Empty input, or a file without the box, gives empty
  // bytes, which the tests assert against.
  const std::string tkhd = "tkhd";
  const auto found = std::search(mp4.begin(), mp4.end(), tkhd.begin(), tkhd.end());
  if (found == mp4.end()) return {};
  // The box starts at its size field, 4 bytes before its type. In a version 0 box 48 bytes precede
  // the matrix: 8 of size and type, 4 of version and flags, and 36 of other fields.
  const std::size_t matrix = static_cast<std::size_t>(found - mp4.begin()) - 4 + 48;
  // The matrix rows are (0, 1, 0), (−1, 0, 0) and (0, 0, 1), the last column in 2.30 fixed point
  // and the others in 16.16. A stored point (x, y) goes to (−y, x), so the left edge ends up on
  // top.
  const std::uint32_t values[9] = {0, 0x10000, 0, 0xFFFF0000u, 0, 0, 0, 0, 0x40000000};
  for (int i = 0; i < 9; ++i) {
    for (int byte = 0; byte < 4; ++byte) mp4[matrix + i * 4 + byte] = static_cast<std::uint8_t>(values[i] >> (24 - 8 * byte));
  }
  return mp4;
}

// Detailed, moving test footage: sharp edges, fine text and gradients.
const char* kDetailClip = "-f lavfi -i testsrc2=s=320x180:r=10:d=1 -c:v libx264 -crf 12 -pix_fmt yuv420p -bf 2";

// Stored 64 × 32 in four colours, red, blue / green, white, and shown a
// quarter turn clockwise: green, red / white, blue on a 32 × 64 display.
Bytes turnedQuadrants(const test::TestFolder& folder) {
  return turnedClockwise(test::makeMedia(
      folder, "quadrants.mp4",
      "-f lavfi -i nullsrc=s=64x32:r=4:d=0.5 -vf \"format=rgb24,"
      "geq=r='255*(lt(Y,16)*lt(X,32)+gte(Y,16)*gte(X,32))':g='255*gte(Y,16)':b='255*gte(X,32)',format=yuv444p\" "
      "-c:v libx264 -qp 0"));
}

using test::kRed;
using test::kGreen;
using test::kBlue;
using test::kWhite;
using test::kBlack;

// The mean difference per channel, 0 to 255, of two pictures of one size.
double meanDifference(const Canvas& a, const Canvas& b) {
  const Bytes x = a.readRgba();
  const Bytes y = b.readRgba();
  // Pictures that cannot be compared get the worst score, so the tolerance check fails instead of
  // passing on nothing.
  if (x.size() != y.size() || x.empty()) return 255;
  double sum = 0;
  // The bytes promote to int, so a negative difference is kept for abs. Alpha counts too: two
  // opaque pictures 4 apart in red, green and blue score 3.
  for (std::size_t i = 0; i < x.size(); ++i) sum += std::abs(x[i] - y[i]);
  return sum / static_cast<double>(x.size());
}

// Holds the facts and bytes that a RenderItem only refers to. Width and height are the displayed
// size, which for a turned track is the stored size swapped.
struct VideoItem {
  SourceFacts facts;
  MediaFile file;
  VideoItem(Bytes bytes, int width, int height, double duration) {
    facts.kind = SourceKind::video;
    facts.inputFormat = "MP4";
    facts.width = width;
    facts.height = height;
    facts.duration = duration;
    facts.frameRate = 4;
    file = test::mediaFile("clip.mp4", std::move(bytes), "video/mp4");
  }
  // The result refers to this object's members, so it must not outlive the VideoItem.
  RenderItem item() const { return {facts, file}; }
};

class SourceFrame : public testing::Test {
 protected:
  test::TestFolder folder;
};

TEST_F(SourceFrame, TakesTheLastFrameAtOrBeforeTheTimeWithinTheClip) {
  const VideoItem clip(test::makeMedia(folder, "colours.mp4", kColourClip), 32, 16, 1.0);
  ASSERT_FALSE(clip.file.view().empty());
  struct Case {
    double seconds;
    Rgba colour;
  };
  // Frames start at 0, 0.25, 0.5 and 0.75 s. So 0.3 still shows the green one, 0.74 must not round
  // up to white, and −1 falls back to the first.
  for (const Case& c : std::vector<Case>{{-1, {255, 0, 0, 255}},
                                         {0, {255, 0, 0, 255}},
                                         {0.3, {0, 255, 0, 255}},
                                         {0.5, {0, 0, 255, 255}},
                                         {0.74, {0, 0, 255, 255}},
                                         {0.9, {255, 255, 255, 255}},
                                         {5, {255, 255, 255, 255}}}) {  // past the end: 0.02 s before it
    SCOPED_TRACE(c.seconds);
    const Canvas frame = renderSourceFrame(clip.item(), c.seconds);
    ASSERT_EQ(frame.width(), 32);
    ASSERT_EQ(frame.height(), 16);
    EXPECT_TRUE(near(pixelAt(frame, 16, 8), c.colour, 12)) << pixelAt(frame, 16, 8);
  }
  const Canvas narrow = renderSourceFrame(clip.item(), 0, 8);
  EXPECT_EQ(narrow.width(), 8);
  EXPECT_EQ(narrow.height(), 4);
}

TEST_F(SourceFrame, DrawsRotatedTracksUpright) {
  // Stored 32 × 16, red left and blue right, shown a quarter turn clockwise.
  const Bytes bytes = turnedClockwise(test::makeMedia(
      folder, "turned.mp4",
      "-f lavfi -i nullsrc=s=32x16:r=4:d=0.5 -vf \"format=rgb24,geq=r='if(lt(X,16),255,0)':g=0:b='if(lt(X,16),0,255)',"
      "format=yuv444p\" -c:v libx264"));
  ASSERT_FALSE(bytes.empty());
  const VideoItem clip(bytes, 16, 32, 0.5);
  const Canvas frame = renderSourceFrame(clip.item(), 0);
  ASSERT_EQ(frame.width(), 16);
  ASSERT_EQ(frame.height(), 32);
  EXPECT_TRUE(near(pixelAt(frame, 8, 4), Rgba{255, 0, 0, 255}, 16)) << "the left side is on top: " << pixelAt(frame, 8, 4);
  EXPECT_TRUE(near(pixelAt(frame, 8, 28), Rgba{0, 0, 255, 255}, 16)) << pixelAt(frame, 8, 28);
}

TEST_F(SourceFrame, FramesToDrawComeShrunkFromVideoOnly) {
  const VideoItem detail(test::makeMedia(folder, "detail.mp4", kDetailClip), 320, 180, 1.0);
  ASSERT_FALSE(detail.file.view().empty());
  struct Case {
    FrameSize asked, drawn;
  };
  // Both sides have to be at or below 320 × 180 for the frame to come at the asked size. So 100 ×
  // 180 is served although it distorts, while 400 × 90 comes at full size because its width would
  // need enlarging.
  for (const Case& c : std::vector<Case>{{{160, 90}, {160, 90}},
                                         {{100, 180}, {100, 180}},
                                         {{320, 180}, {320, 180}},
                                         {{400, 90}, {320, 180}},
                                         {{640, 360}, {320, 180}}}) {
    SCOPED_TRACE(std::to_string(c.asked.width) + " x " + std::to_string(c.asked.height));
    const Canvas frame = renderSourceFrameToDraw(detail.item(), 0.5, c.asked);
    EXPECT_EQ((FrameSize{frame.width(), frame.height()}), c.drawn);
  }

  // A turned track is shrunk before it is turned, so it arrives upright.
  const Bytes quadrants = turnedQuadrants(folder);
  ASSERT_FALSE(quadrants.empty());
  const VideoItem turned(quadrants, 32, 64, 0.5);
  const Canvas small = renderSourceFrameToDraw(turned.item(), 0, {16, 32});
  ASSERT_EQ((FrameSize{small.width(), small.height()}), (FrameSize{16, 32}));
  struct Corner {
    int x, y;
    Rgba colour;
  };
  // In the 16 × 32 picture the colours meet at column 8 and row 16, and the four points lie at
  // least four pixels from either border.
  for (const Corner& corner : std::vector<Corner>{{3, 6, kGreen}, {12, 6, kRed}, {3, 25, kWhite}, {12, 25, kBlue}}) {
    EXPECT_TRUE(near(pixelAt(small, corner.x, corner.y), corner.colour, 12))
        << corner.x << ", " << corner.y << ": " << pixelAt(small, corner.x, corner.y);
  }

  // Still pictures keep their own size.
  SourceFacts stillFacts;
  stillFacts.kind = SourceKind::image;
  stillFacts.inputFormat = "PNG";
  stillFacts.width = 20;
  stillFacts.height = 10;
  const MediaFile still = test::mediaFile(
      "still.png", encodeImage(test::halvesCanvas(20, 10, kRed, kBlue), OutputFormat::png).bytes, "image/png");
  const Canvas picture = renderSourceFrameToDraw({stillFacts, still}, 0, {10, 5});
  EXPECT_EQ((FrameSize{picture.width(), picture.height()}), (FrameSize{20, 10}));
}

TEST_F(SourceFrame, VideoOutputsMatchTheFullFrameScaledIntoPlace) {
  const VideoItem detail(test::makeMedia(folder, "detail.mp4", kDetailClip), 320, 180, 1.0);
  ASSERT_FALSE(detail.file.view().empty());
  const Bytes quadrants = turnedQuadrants(folder);
  ASSERT_FALSE(quadrants.empty());
  const VideoItem turned(quadrants, 32, 64, 0.5);

  struct Rect {
    double x, y, width, height;
  };
  struct Case {
    const char* name;
    // A reference, so the address comparison in the loop can tell which clip a case uses; both
    // clips outlive the cases.
    const VideoItem& clip;
    OutputFormat format;
    int width, height;
    const char* fit;
    double zoom;
    Rect drawn;                               // where the picture belongs
    std::vector<std::array<int, 2>> padding;  // points left black
  };
  // Contain halves 320 × 180 to 160 × 90 and centres it at (160 − 90) / 2 = 35. Cover scales by
  // 100 / 180 to a width of 1600 / 9, which starts at (100 − 1600 / 9) / 2 = −350 / 9. Zoom 1.5
  // widens 160 to 240, which starts at −40.
  const std::vector<Case> cases{
      {"contain, bands above and below", detail, OutputFormat::png, 160, 160, "contain", 1, {0, 35, 160, 90},
       {{80, 33}, {80, 127}}},
      {"cover, cut at fractional edges", detail, OutputFormat::png, 100, 100, "cover", 1,
       {-350.0 / 9, 0, 1600.0 / 9, 100}, {}},
      {"fill, squeezed", detail, OutputFormat::png, 120, 40, "fill", 1, {0, 0, 120, 40}, {}},
      {"gif", detail, OutputFormat::gif, 160, 90, "contain", 1, {0, 0, 160, 90}, {}},
      {"gif zoomed", detail, OutputFormat::gif, 160, 90, "contain", 1.5, {-40, -22.5, 240, 135}, {}},
      {"turned, contain", turned, OutputFormat::png, 16, 16, "contain", 1, {4, 0, 8, 16}, {{1, 8}, {14, 8}}},
      {"turned, fill", turned, OutputFormat::png, 24, 24, "fill", 1, {0, 0, 24, 24}, {}},
  };
  // The two ways filter fine detail a little differently (under 2.3 here);
  // the frame before, or the right frame a pixel to the side, is at least
  // twice as far from the output.
  constexpr double kTolerance = 2.5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OutputSettings settings;
    settings.format = c.format;
    settings.resizeMode = "both";
    settings.width = c.width;
    settings.height = c.height;
    settings.fit = c.fit;
    if (c.zoom != 1) settings.gifZoom = c.zoom;
    const Canvas output = renderOutputFrame(c.clip.item(), settings, 0.5);
    ASSERT_EQ(output.width(), c.width);
    ASSERT_EQ(output.height(), c.height);

    // A frame at full size, scaled into place by the canvas.
    const auto reference = [&](double seconds, double shift) {
      Canvas expected(c.width, c.height);
      expected.fill(Rgb{0, 0, 0});
      expected.drawPicture(renderSourceFrame(c.clip.item(), seconds), c.drawn.x + shift, c.drawn.y, c.drawn.width,
                           c.drawn.height);
      return expected;
    };
    const double difference = meanDifference(output, reference(0.5, 0));
    EXPECT_LT(difference, kTolerance);
    // A relative bound: the score against the misplaced picture must exceed twice the aligned
    // score, so a one-pixel slip is noticed even where kTolerance alone would let it pass.
    EXPECT_GT(meanDifference(output, reference(0.5, 1)), 2 * difference) << "a pixel to the side";
    // Only the detail clip moves; at 10 frames per second 0.4 s is the frame before 0.5 s. The
    // quadrants look the same at both times.
    if (&c.clip == &detail) {
      EXPECT_GT(meanDifference(output, reference(0.4, 0)), 2 * difference) << "the frame before";
    }
    for (const auto& [x, y] : c.padding) EXPECT_EQ(pixelAt(output, x, y), kBlack) << x << ", " << y;
  }
}

TEST_F(SourceFrame, NamesFilesWithoutVideo) {
  const VideoItem audio(test::makeMedia(folder, "tone.m4a", "-f lavfi -i sine=d=0.5 -c:a aac"), 0, 0, 0.5);
  try {
    renderSourceFrame(audio.item(), 0);
    // FAIL records the failure and returns rather than throwing, so the handler below does not
    // swallow it.
    FAIL() << "rendered";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "No video frame in this file.");
  }
}

TEST_F(SourceFrame, VideoOutputsPadWithBlackUnlessTheBackgroundIsTransparent) {
  const VideoItem clip(test::makeMedia(folder, "colours.mp4", kColourClip), 32, 16, 1.0);
  OutputSettings settings;
  settings.format = OutputFormat::png;
  settings.resizeMode = "both";
  settings.width = 32;
  settings.height = 32;
  settings.fit = "contain";
  // A 32 × 16 picture contained in 32 × 32 covers rows 8 to 23, so row 2 is padding and row 16 is
  // picture.
  EXPECT_EQ(pixelAt(renderOutputFrame(clip.item(), settings, 0), 16, 2), (Rgba{0, 0, 0, 255}));
  // The transparent flag wins over the colour given beside it: the padding is expected fully
  // clear, not white.
  settings.outputBackground = OutputBackground{"#ffffff", true};
  EXPECT_EQ(pixelAt(renderOutputFrame(clip.item(), settings, 0), 16, 2), (Rgba{0, 0, 0, 0}));

  // The exported picture comes from the chosen frame time.
  settings.outputBackground.reset();
  settings.format = OutputFormat::jpg;
  settings.framePosition = "time";
  settings.frameTime = 0.3;
  const EncodedImage exported = exportStillImage(clip.item(), settings, CancelToken());
  // The pixels have now been through two lossy steps, video and JPEG, so green and black can be
  // matched only loosely.
  const Canvas back = loadImage(test::mediaFile("frame.jpg", exported.bytes, exported.mimeType));
  EXPECT_TRUE(near(pixelAt(back, 16, 16), Rgba{0, 255, 0, 255}, 24)) << pixelAt(back, 16, 16);
  EXPECT_TRUE(near(pixelAt(back, 16, 2), Rgba{0, 0, 0, 255}, 8)) << pixelAt(back, 16, 2);

  // A token cancelled before the call must stop the export with Cancelled instead of an image.
  CancelToken cancelled;
  cancelled.cancel();
  EXPECT_THROW(exportStillImage(clip.item(), settings, cancelled), Cancelled);
}

}  // namespace
}  // namespace corvelo
