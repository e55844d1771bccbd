#include "engine/image/source_frame.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/failure.hpp"
#include "engine/image/output_frame.hpp"
#include "engine/image/still_image_decode.hpp"
#include "engine/image/still_image_export.hpp"
#include "engine/image/test_files.hpp"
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
  const std::string tkhd = "tkhd";
  const auto found = std::search(mp4.begin(), mp4.end(), tkhd.begin(), tkhd.end());
  if (found == mp4.end()) return {};
  const std::size_t matrix = static_cast<std::size_t>(found - mp4.begin()) - 4 + 48;
  const std::uint32_t values[9] = {0, 0x10000, 0, 0xFFFF0000u, 0, 0, 0, 0, 0x40000000};
  for (int i = 0; i < 9; ++i) {
    for (int byte = 0; byte < 4; ++byte) mp4[matrix + i * 4 + byte] = static_cast<std::uint8_t>(values[i] >> (24 - 8 * byte));
  }
  return mp4;
}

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

TEST_F(SourceFrame, NamesFilesWithoutVideo) {
  const VideoItem audio(test::makeMedia(folder, "tone.m4a", "-f lavfi -i sine=d=0.5 -c:a aac"), 0, 0, 0.5);
  try {
    renderSourceFrame(audio.item(), 0);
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
  EXPECT_EQ(pixelAt(renderOutputFrame(clip.item(), settings, 0), 16, 2), (Rgba{0, 0, 0, 255}));
  settings.outputBackground = OutputBackground{"#ffffff", true};
  EXPECT_EQ(pixelAt(renderOutputFrame(clip.item(), settings, 0), 16, 2), (Rgba{0, 0, 0, 0}));

  // The exported picture comes from the chosen frame time.
  settings.outputBackground.reset();
  settings.format = OutputFormat::jpg;
  settings.framePosition = "time";
  settings.frameTime = 0.3;
  const EncodedImage exported = exportStillImage(clip.item(), settings, CancelToken());
  const Canvas back = loadImage(test::mediaFile("frame.jpg", exported.bytes, exported.mimeType));
  EXPECT_TRUE(near(pixelAt(back, 16, 16), Rgba{0, 255, 0, 255}, 24)) << pixelAt(back, 16, 16);
  EXPECT_TRUE(near(pixelAt(back, 16, 2), Rgba{0, 0, 0, 255}, 8)) << pixelAt(back, 16, 2);

  CancelToken cancelled;
  cancelled.cancel();
  EXPECT_THROW(exportStillImage(clip.item(), settings, cancelled), Cancelled);
}

}  // namespace
}  // namespace corvelo
