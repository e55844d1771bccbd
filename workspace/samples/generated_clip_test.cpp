/*
 * Checks the generated clip from outside: ffprobe reads its container and streams, and decoded
 * frames are sampled at chosen pixels. The colour conversion is tested by itself first, since the
 * frame test uses hslColour for its expected backgrounds. The clip is encoded once and shared by
 * the tests that read it.
 */
#include "workspace/samples/generated_clip.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/image/video_frame.hpp"
#include "engine/probe/test_media.hpp"
#include "engine/test_folder.hpp"

namespace corvelo {
namespace {

struct Pixel {
  int r, g, b;
};

// Reads the full row as four bytes per pixel and drops alpha. The caller keeps x and y inside the
// canvas.
Pixel pixelAt(const Canvas& canvas, int x, int y) {
  std::vector<std::uint8_t> row(static_cast<std::size_t>(canvas.width()) * 4);
  canvas.readRgbaRow(y, row.data());
  const std::uint8_t* rgba = row.data() + static_cast<std::size_t>(x) * 4;
  return {rgba[0], rgba[1], rgba[2]};
}

// The clip both tests read, made once: the generator is deterministic and
// takes a few seconds.
const MediaFile& clipMadeOnce() {
  static const MediaFile clip = generatedTestClip();
  return clip;
}

// Lossy video shifts colours a little, so each channel is compared within a tolerance and the
// label names the spot that failed.
void expectNear(Pixel actual, Rgb expected, int tolerance, const std::string& where) {
  EXPECT_NEAR(actual.r, expected.r, tolerance) << where;
  EXPECT_NEAR(actual.g, expected.g, tolerance) << where;
  EXPECT_NEAR(actual.b, expected.b, tolerance) << where;
}

// Covers the start of each 60-degree sector, plus 356, where blue has nearly faded: chroma 0.3 ×
// 4/60 = 0.02, plus 0.1, gives 0.12 × 255, rounded to 31.
TEST(GeneratedClip, HslColoursMatchTheCssDefinition) {
  const struct {
    double hue;
    Rgb rgb;
  } cases[] = {
      {0, {102, 26, 26}}, {60, {102, 102, 26}}, {120, {26, 102, 26}}, {180, {26, 102, 102}},
      {240, {26, 26, 102}}, {300, {102, 26, 102}}, {356, {102, 26, 31}},
  };
  for (const auto& c : cases) EXPECT_EQ(hslColour(c.hue, 0.6, 0.25), c.rgb) << c.hue;
  EXPECT_EQ(hslColour(0, 0, 1), (Rgb{255, 255, 255}));
}

TEST(GeneratedClip, IsAThreeSecondVp8AndOpusWebmThatFfprobeReads) {
  const MediaFile& clip = clipMadeOnce();
  EXPECT_EQ(clip.name, "synthetic-av.webm");
  EXPECT_EQ(clip.mimeType, "video/webm");
  ASSERT_TRUE(clip.bytes);

  test::TestFolder folder;
  const std::string path = folder / "synthetic-av.webm";
  test::writeBytes(path, *clip.bytes);
  // ffprobe fills nb_read_frames only when -count_frames makes it decode the stream. The numbers
  // it prints as strings are compared as strings.
  const auto probe = nlohmann::json::parse(test::runOutput(
      "ffprobe -v error -count_frames -of json -show_entries "
      "stream=codec_type,codec_name,width,height,nb_read_frames,sample_rate,channels,r_frame_rate:"
      "format=format_name,duration '" + path + "'"));
  ASSERT_TRUE(probe.contains("streams")) << probe.dump();
  ASSERT_EQ(probe["streams"].size(), 2u);
  EXPECT_EQ(probe["format"]["format_name"], "matroska,webm");
  // The margin is just under one frame, 1/30 second, so a missing or extra frame would show.
  EXPECT_NEAR(std::stod(probe["format"]["duration"].get<std::string>()), 3.0, 0.03);
  for (const auto& stream : probe["streams"]) {
    if (stream["codec_type"] == "video") {
      EXPECT_EQ(stream["codec_name"], "vp8");
      EXPECT_EQ(stream["width"], 640);
      EXPECT_EQ(stream["height"], 360);
      EXPECT_EQ(stream["r_frame_rate"], "30/1");
      EXPECT_EQ(stream["nb_read_frames"], "90");
    } else {
      EXPECT_EQ(stream["codec_name"], "opus");
      EXPECT_EQ(stream["sample_rate"], "48000");
      EXPECT_EQ(stream["channels"], 1);
    }
  }
}

TEST(GeneratedClip, FramesShowTheirColourSquareAndCaption) {
  const MediaFile& clip = clipMadeOnce();
  for (const int n : {0, 45, 89}) {
    SCOPED_TRACE("frame " + std::to_string(n));
    // Aims at the middle of the frame's display time, so rounding cannot land on a neighbour:
    // frame 45 is read at about 1.517 s.
    const Canvas frame = renderVideoFrame(clip.view(), (n + 0.5) / 30.0, 3.0);
    ASSERT_EQ(frame.width(), 640);
    ASSERT_EQ(frame.height(), 360);
    const Rgb background = hslColour(4.0 * n, 0.6, 0.25);
    // Both points lie clear of the caption and of the square's rows, 220 to 259.
    expectNear(pixelAt(frame, 600, 30), background, 12, "top right");
    expectNear(pixelAt(frame, 320, 330), background, 12, "bottom middle");
    // The square's middle is white; beside it the background shows again.
    expectNear(pixelAt(frame, 6 * n + 20, 240), Rgb{255, 255, 255}, 12, "square");
    // This is 30 pixels past the square's right edge. Even for frame 89 it is x = 604, inside the
    // picture.
    expectNear(pixelAt(frame, 6 * n + 70, 240), background, 12, "right of the square");
    // The caption puts white pixels between its top and its baseline.
    int bright = 0;
    // The area is 25 rows of 300 pixels, 7,500 in all. Counting bright ones proves that text is
    // there without tying the test to one font's shapes.
    for (int y = 75; y < 100; ++y) {
      for (int x = 30; x < 330; ++x) {
        const Pixel p = pixelAt(frame, x, y);
        bright += p.r > 200 && p.g > 200 && p.b > 200;
      }
    }
    EXPECT_GT(bright, 300);
  }
}

}  // namespace
}  // namespace corvelo
