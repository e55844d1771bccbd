/*
 * Checks the GIF export from its refusals to the bytes it writes. Most tests pass exportGifWith a
 * renderer that returns flat or two-coloured canvases, then parse the result for delays, loop
 * count, disposal and colours. The last two encode generated H.264 clips and run exportGif,
 * comparing it with whole-frame drawing and with ffprobe, ImageMagick and ffmpeg. Renderers run on
 * the export's own drawing thread, so what they record is read after the export has ended.
 */
#include "engine/gif/gif_export.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "engine/failure.hpp"
#include "engine/gif/gif_file.hpp"
#include "engine/gif/gif_palette.hpp"
#include "engine/gif/gif_source.hpp"
#include "engine/image/output_frame.hpp"
#include "engine/image/test_pictures.hpp"
#include "engine/probe/test_media.hpp"
#include "engine/settings/test_sources.hpp"
#include "engine/test_folder.hpp"
#include "engine/test_failure.hpp"

namespace corvelo {
namespace {

using testing::ElementsAre;
using testing::Each;

// A GIF output of the source's own size over a trim.
OutputSettings gifSettings(double start, double end, double fps) {
  OutputSettings settings;
  settings.format = OutputFormat::gif;
  // The output then has the source's size, and a fake renderer must return canvases of that size
  // or the export throws a logic_error.
  settings.resizeMode = "original";
  settings.start = start;
  settings.end = end;
  settings.gifFps = fps;
  return settings;
}

// Draws a flat colour and records the times asked for.
struct FakeFrames {
  std::vector<double> times;
  test::Rgba colour{40, 200, 90, 255};

  // The size is copied into the renderer but the recorded times are reached through `this`, so the
  // FakeFrames must outlive the export.
  GifFrameRenderer renderer(int width, int height) {
    return [this, width, height](double seconds) {
      times.push_back(seconds);
      return test::solidCanvas(width, height, colour);
    };
  }
};

// Read back from the finished file in frame order. GIF delays are in hundredths of a second.
std::vector<int> delaysOf(const Bytes& gif) {
  std::vector<int> delays;
  for (const GifFrameRecord& frame : parseGifFile(gif).frames) delays.push_back(frame.delay);
  return delays;
}

using test::failureOf;

TEST(GifExport, RefusesWhatItCannotMakeBeforeDrawing) {
  const SourceFacts video = test::videoSource(64, 36);  // 12.5 s
  // Starts from a trim and rate that are valid, so only the size can be refused.
  auto withSize = [](double width, std::optional<double> height) {
    OutputSettings settings = gifSettings(0, 2, 10);
    settings.resizeMode = "both";
    settings.width = width;
    settings.height = height;
    return settings;
  };
  // Applies one change to otherwise valid settings, so the expected message can come only from
  // that change.
  auto with = [](auto change) {
    OutputSettings settings = gifSettings(0, 2, 10);
    change(settings);
    return settings;
  };
  const std::string source = "Animated GIF requires a video or animated GIF source.";
  const std::string trim = "GIF exports support a valid trim up to 15 seconds.";
  const std::string size = "GIF export is limited to 640 pixels wide and 960 pixels high.";
  struct Case {
    const char* name;
    SourceFacts item;
    OutputSettings settings;
    std::string failure;
  };
  // Ends are checked against the source plus 0.01 s, so 12.52 fails on a 12.5 s video. The 315
  // frames are 15 s × 21, and that row needs a source long enough for its trim to pass before the
  // count is checked.
  const Case cases[] = {
      {"still image", test::stillImage(64, 36), gifSettings(0, 2, 10), source},
      {"audio only", test::audioOnly(), gifSettings(0, 2, 10), source},
      {"empty trim", video, gifSettings(3, 3, 10), trim},
      {"reversed trim", video, gifSettings(3, 2, 10), trim},
      {"longer than 15 s", video, gifSettings(0, 15.01, 10), trim},
      {"negative start", video, gifSettings(-0.5, 2, 10), trim},
      {"end past the source", video, gifSettings(10, 12.52, 10), trim},
      {"not a number", video, gifSettings(0, NAN, 10), trim},
      {"641 wide", video, withSize(641, 100), size},
      {"961 high", video, withSize(640, 961), size},
      {"1 wide", video, withSize(1, 10), size},
      {"315 frames", test::animatedGif(64, 36, 15), gifSettings(0, 15, 21),
       "GIF exports are limited to 300 frames; shorten the trim or lower FPS."},
      {"3 colours", video, with([](OutputSettings& s) { s.gifColors = 3; }),
       "Choose 2, 4, 8, 16, 32, 64, 128 or 256 GIF colors."},
      {"transparent with 2 colours", video,
       with([](OutputSettings& s) {
         s.gifColors = 2;
         s.outputBackground = OutputBackground{"#ffffff", true};
       }),
       "Transparent GIFs require at least 4 colors."},
      {"fractional frame rate", video, gifSettings(0, 2, 10.5), "GIF frame rate must be an integer from 1 to 30."},
      {"bad repeat count", video,
       with([](OutputSettings& s) {
         s.gifLoop = "repeat";
         s.gifRepeat = 0;
       }),
       "GIF repeat count must be 1–100."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Being called at all is the failure: every refusal must come before the first frame is drawn.
    // The canvas is returned only to satisfy the signature.
    const GifFrameRenderer render = [](double) -> Canvas {
      ADD_FAILURE() << "drew a frame";
      return Canvas(1, 1);
    };
    EXPECT_EQ(failureOf([&] { exportGifWith(c.item, c.settings, render, {}, CancelToken()); }), c.failure);
  }
}

TEST(GifExport, FifteenSecondsAtTwentyFramesIsTheLargestTrim) {
  SourceFacts item = test::videoSource(4, 2);
  // The default video is shorter than 15 s, and its trim would be refused.
  item.duration = 15;
  FakeFrames frames;
  const EncodedFile gif = exportGifWith(item, gifSettings(0, 15, 20), frames.renderer(4, 2), {}, CancelToken());
  EXPECT_EQ(gif.mimeType, "image/gif");
  EXPECT_EQ(frames.times.size(), 300u);
  const std::vector<int> delays = delaysOf(gif.bytes);
  EXPECT_EQ(delays.size(), 300u);
  // 300 delays adding up to 1500 hundredths are the full 15 s.
  EXPECT_EQ(std::accumulate(delays.begin(), delays.end(), 0), 1500);
  // A trim's end may pass the source's duration by up to 0.01 s.
  EXPECT_NO_THROW(exportGifWith(item, gifSettings(14, 15.01, 20), frames.renderer(4, 2), {}, CancelToken()));
}

TEST(GifExport, DelaysAddUpToTheTrimAndFramesAreDrawnOnTheirTimes) {
  const SourceFacts item = test::videoSource(8, 4);
  {
    FakeFrames frames;
    // The trim is 105 hundredths long: ten frames of 10 and a last one that takes the remaining 5.
    const EncodedFile gif = exportGifWith(item, gifSettings(2, 3.05, 10), frames.renderer(8, 4), {}, CancelToken());
    EXPECT_THAT(delaysOf(gif.bytes), ElementsAre(10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 5));
    ASSERT_EQ(frames.times.size(), 11u);
    // Times are on the source's timeline, so they start at the trim start of 2 s and not at 0.
    for (std::size_t k = 0; k < frames.times.size(); ++k) EXPECT_DOUBLE_EQ(frames.times[k], 2 + k / 10.0);
  }
  {
    FakeFrames frames;
    const EncodedFile gif = exportGifWith(item, gifSettings(0, 1.5, 30), frames.renderer(8, 4), {}, CancelToken());
    const std::vector<int> delays = delaysOf(gif.bytes);
    ASSERT_EQ(delays.size(), 45u);
    // One frame lasts 3.33 hundredths. The frame ends 3.33, 6.67, 10, 13.33, 16.67 and 20 round to
    // 3, 7, 10, 13, 17 and 20, and the differences between them are these delays.
    EXPECT_THAT(std::vector(delays.begin(), delays.begin() + 6), ElementsAre(3, 4, 3, 3, 4, 3));
    // Rounding each delay on its own would give 45 × 3 = 135, which is 0.15 s short of the trim.
    EXPECT_EQ(std::accumulate(delays.begin(), delays.end(), 0), 150);
  }
  {
    // A trim shorter than one frame still gives one frame, of the trim's length.
    FakeFrames frames;
    // 0.004 s is 0.4 of a hundredth. The delay expected is 1, not the 0 that plain rounding would
    // give.
    const EncodedFile gif = exportGifWith(item, gifSettings(1, 1.004, 5), frames.renderer(8, 4), {}, CancelToken());
    EXPECT_THAT(delaysOf(gif.bytes), ElementsAre(1));
  }
}

TEST(GifExport, LoopBlockFollowsTheLoopSetting) {
  auto loopBlockOf = [](const Bytes& gif) -> std::optional<int> {
    const std::string text(gif.begin(), gif.end());
    const auto at = text.find("NETSCAPE2.0");
    if (at == std::string::npos) return std::nullopt;
    // The 11 characters of the name are followed by a block length and a block id. The count
    // starts at offset 13 as two bytes, low byte first.
    return gif[at + 13] | gif[at + 14] << 8;
  };
  struct Case {
    std::string loop;
    double repeat;
    std::optional<int> block;
  };
  // Playing once is written as no loop block at all, while a count of 0 in the block means
  // forever.
  for (const Case& c : {Case{"once", 1, std::nullopt}, Case{"repeat", 3, 3}, Case{"forever", 1, 0}}) {
    SCOPED_TRACE(c.loop);
    OutputSettings settings = gifSettings(0, 0.5, 10);
    settings.gifLoop = c.loop;
    settings.gifRepeat = c.repeat;
    FakeFrames frames;
    const EncodedFile gif = exportGifWith(test::videoSource(8, 4), settings, frames.renderer(8, 4), {}, CancelToken());
    EXPECT_EQ(loopBlockOf(gif.bytes), c.block);
  }
}

TEST(GifExport, ReportsProgressAndStopsWhenCancelled) {
  const SourceFacts item = test::videoSource(8, 4);
  std::vector<double> progress;
  FakeFrames frames;
  // 0.4 s at 10 frames per second is 4 frames, so progress moves in quarters and ends on exactly
  // 1.
  exportGifWith(item, gifSettings(0, 0.4, 10), frames.renderer(8, 4), [&](double p) { progress.push_back(p); },
                CancelToken());
  EXPECT_THAT(progress, ElementsAre(0.25, 0.5, 0.75, 1.0));

  CancelToken cancel;
  int drawn = 0;
  // Cancels from inside the second drawing, while the export may still be busy with an earlier
  // frame.
  const GifFrameRenderer render = [&](double) {
    if (++drawn == 2) cancel.cancel();
    return test::solidCanvas(8, 4, {0, 0, 0, 255});
  };
  EXPECT_THROW(exportGifWith(item, gifSettings(0, 1, 10), render, {}, cancel), Cancelled);
  // Frames are drawn a few ahead of the export: at most the two it may
  // have taken, the three that may wait for it and the one in hand.
  EXPECT_GE(drawn, 2);
  EXPECT_LE(drawn, 6) << "of 10";
}

// The frame's indices as our reader shows them: colours of the first frame.
test::Rgba shownAt(const Bytes& gif, int x, int y) {
  const auto file = test::mediaFile("out.gif", gif);
  GifSource source(file.bytes, true);
  // The starting size does not matter: callers read pixels as far as (7, 3), so drawing must give
  // the canvas the GIF's size.
  Canvas canvas(1, 1);
  source.draw(canvas, 0);
  return test::pixelAt(canvas, x, y);
}

TEST(GifExport, TransparentOutputsMarkClearPixelsAndOpaqueOnesLieOnWhite) {
  const SourceFacts item = test::videoSource(8, 4);
  // The left half is fully clear and the right half is red at about half opacity, so a single
  // frame covers both kinds of pixel.
  const GifFrameRenderer halves = [](double) {
    return test::halvesCanvas(8, 4, {0, 0, 0, 0}, {255, 0, 0, 128});
  };
  OutputSettings transparent = gifSettings(0, 0.2, 10);
  // Without dithering a flat area maps to one palette entry, which lets the test compare exact
  // colours.
  transparent.gifDither = false;
  transparent.outputBackground = OutputBackground{"#000000", true};
  const Bytes clear = exportGifWith(item, transparent, halves, {}, CancelToken()).bytes;
  const GifFile file = parseGifFile(clear);
  ASSERT_EQ(file.frames.size(), 2u);
  // Index 0 is set aside for clear pixels when the output is transparent.
  EXPECT_EQ(file.frames[0].transparentIndex, 0);
  // Disposal 2 clears a frame's area before the next is drawn. Otherwise old pixels would show
  // through the clear ones.
  EXPECT_EQ(file.frames[0].disposal, 2);
  EXPECT_EQ(shownAt(clear, 0, 0), (test::Rgba{0, 0, 0, 0}));
  EXPECT_EQ(shownAt(clear, 7, 3), (test::Rgba{255, 0, 0, 255}));  // translucent red kept as red

  OutputSettings opaque = transparent;
  // With no output background the same canvases take the opaque path, which lays them over white
  // before mapping.
  opaque.outputBackground.reset();
  const Bytes flat = exportGifWith(item, opaque, halves, {}, CancelToken()).bytes;
  // The reader gives -1 when a frame has no transparent index.
  EXPECT_EQ(parseGifFile(flat).frames[0].transparentIndex, -1);
  EXPECT_EQ(parseGifFile(flat).frames[0].disposal, 0);
  EXPECT_EQ(shownAt(flat, 0, 0), (test::Rgba{255, 255, 255, 255}));  // clear over white
  // The fixed palette has no (255, 127, 127), so the pixel shows the entry it was mapped to.
  EXPECT_EQ(shownAt(flat, 7, 3), (test::Rgba{255, 109, 85, 255}));  // half red over white: (255, 127, 127)
}

TEST(GifExport, FewColoursGiveGreyOutputs) {
  const SourceFacts item = test::videoSource(8, 4);
  const GifFrameRenderer colourful = [](double) {
    return test::halvesCanvas(8, 4, {255, 0, 0, 255}, {30, 200, 250, 255});
  };
  // The source colours are strong red and blue, so a grey result can come only from the palette.
  for (const int colors : {2, 4}) {
    OutputSettings settings = gifSettings(0, 0.1, 10);
    settings.gifColors = colors;
    const Bytes gif = exportGifWith(item, settings, colourful, {}, CancelToken()).bytes;
    for (const test::Rgba pixel : {shownAt(gif, 0, 0), shownAt(gif, 7, 3)}) {
      // Only equal channels are required, not a particular shade.
      EXPECT_TRUE(pixel.r == pixel.g && pixel.g == pixel.b) << colors << " colours: " << pixel;
    }
  }
}

// Two seconds of 320 × 240 H.264 at `rate` frames a second with moving
// noise of strength `noise`. A render item only refers to its facts and file.
struct NoisyClip {
  SourceFacts facts = test::videoSource(320, 240);
  MediaFile file;
  // Called on a clip that the test keeps in a variable. On a temporary, the item would refer to
  // facts and a file that are already gone.
  RenderItem item() const { return RenderItem{facts, file}; }
};
NoisyClip noisyClip(test::TestFolder& folder, int rate, int noise) {
  NoisyClip clip;
  // Must agree with the length asked of ffmpeg below, since the export checks its trim against the
  // facts and not the file.
  clip.facts.duration = 2;
  // The `t` flag makes the noise change from frame to frame, so a frame taken from the wrong time
  // gives different bytes.
  clip.file = test::mediaFile("clip.mp4", test::makeMedia(folder, "clip.mp4",
                                                          "-f lavfi -i testsrc2=size=320x240:rate=" +
                                                              std::to_string(rate) + ":duration=2 -vf noise=alls=" +
                                                              std::to_string(noise) +
                                                              ":allf=t -pix_fmt yuv420p -c:v libx264 -preset ultrafast"));
  return clip;
}

// A video's frames are decoded ahead and converted on whichever thread has
// room: the file is the one drawing each frame whole gives.
TEST(GifExport, VideoFramesDecodedAheadGiveTheFileOfWholeFrames) {
  test::TestFolder folder;
  const NoisyClip clip = noisyClip(folder, 30, 20);
  ASSERT_FALSE(clip.file.bytes->empty());
  const RenderItem item = clip.item();
  const SourceFacts& facts = clip.facts;
  // The 1.6 s trim gives 16 frames at the lower rate and 48 at the higher, where neighbouring
  // frames of the 30 fps clip are all sampled.
  for (const double fps : {10.0, 30.0}) {
    SCOPED_TRACE(fps);
    OutputSettings settings = gifSettings(0.2, 1.8, fps);
    settings.resizeMode = "width";
    settings.width = 200;
    // Decodes and converts in a single step through the simpler overload, giving a reference that
    // does not depend on which thread converts.
    const GifFrameRenderer whole = [&](double seconds) { return renderOutputFrame(item, settings, seconds); };
    // Whole files are compared, so pixels, delays and headers must all match, however the work was
    // shared between the threads.
    EXPECT_EQ(exportGif(item, settings, {}, CancelToken()).bytes,
              exportGifWith(facts, settings, whole, {}, CancelToken()).bytes);
  }
}

// A real clip through the whole pipeline, read back by ffprobe, ImageMagick,
// ffmpeg's GIF decoder and our reader.
TEST(GifExport, VideoClipReadsBackEverywhere) {
  test::TestFolder folder;
  // Noise makes the LZW table fill and restart many times in every frame.
  const NoisyClip clip = noisyClip(folder, 25, 40);
  ASSERT_FALSE(clip.file.bytes->empty());
  const RenderItem item = clip.item();
  OutputSettings settings = gifSettings(0.5, 1.5, 10);
  settings.resizeMode = "width";
  // Half the clip's 320 pixels. The height follows the shape of the source, 240 to 120.
  settings.width = 160;
  settings.gifLoop = "repeat";
  settings.gifRepeat = 2;
  const EncodedFile gif = exportGif(item, settings, {}, CancelToken());
  const std::string path = folder / "out.gif";
  test::writeBytes(path, gif.bytes);

  // Counting makes ffprobe decode the stream, so the number of frames is what a decoder really
  // finds and not a header value.
  const nlohmann::json probed = test::probe(folder, gif.bytes, "-count_frames");
  ASSERT_TRUE(probed.contains("streams")) << probed.dump();
  const nlohmann::json& stream = probed["streams"][0];
  EXPECT_EQ(stream["codec_name"], "gif");
  EXPECT_EQ(stream["width"], 160);
  EXPECT_EQ(stream["height"], 120);
  EXPECT_EQ(stream["nb_read_frames"], "10");

  // %T is the delay in hundredths: ten frames of 10 make up the 1 s trim.
  EXPECT_EQ(test::runOutput("identify -format '%w×%h:%T ' '" + path + "'"),
            "160×120:10 160×120:10 160×120:10 160×120:10 160×120:10 160×120:10 160×120:10 160×120:10 160×120:10 "
            "160×120:10 ");
  // ImageMagick counts plays: the first and two repeats.
  EXPECT_NE(test::runOutput("identify -verbose '" + path + "[0]'").find("Iterations: 3"), std::string::npos);

  // ffmpeg decodes every frame to exactly the colours our reader shows.
  const std::string raw = folder / "frames.rgba";
  // Passthrough keeps ffmpeg from repeating or dropping frames to reach a steady rate, so the raw
  // file holds each GIF frame once.
  ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -i '" + path +
                         "' -fps_mode passthrough -f rawvideo -pix_fmt rgba '" + raw + "'")
                            .c_str()),
            0);
  const Bytes decoded = test::readBytes(raw);
  // Ten frames of 160 × 120 pixels with 4 bytes each. The offsets used below rely on this size.
  ASSERT_EQ(decoded.size(), 160u * 120 * 4 * 10);
  const MediaFile output = test::mediaFile("out.gif", gif.bytes);
  GifSource source(output.bytes, true);
  ASSERT_EQ(source.frameCount(), 10);
  EXPECT_NEAR(source.duration(), 1.0, 1e-9);
  Canvas canvas(1, 1);
  for (int k = 0; k < 10; ++k) {
    // Samples the middle of each 0.1 s frame, so a rounding error at a frame's edge cannot pick
    // its neighbour.
    source.draw(canvas, k / 10.0 + 0.05);
    const Bytes ours = canvas.readRgba();
    // The raw file has no headers, so frame k starts k × 76800 bytes in.
    EXPECT_TRUE(std::equal(ours.begin(), ours.end(), decoded.begin() + static_cast<std::ptrdiff_t>(ours.size()) * k))
        << "frame " << k;
  }
  // And the picture is the clip's: the top left of testsrc2 is not black.
  const test::Rgba corner = test::pixelAt(canvas, 2, 2);
  // The canvas still holds the last frame drawn by the loop. This guards against all readers
  // agreeing on an empty picture.
  EXPECT_GT(corner.r + corner.g + corner.b, 60);
}

}  // namespace
}  // namespace corvelo
