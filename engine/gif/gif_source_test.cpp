/*
 * Checks the GIF source from parsed bytes to drawn pixels, its timing, its refusals and the
 * sharing of sources. Helpers build small GIFs in memory from one-colour rectangles; a test wraps
 * the bytes in a MediaFile, makes a source from them, draws it into a canvas and compares the
 * pixels with a hand-worked screen. The source holds the bytes only weakly, so the MediaFile has
 * to outlive the draws. The last test takes its expected pixels from the ffmpeg command line
 * instead, so it needs that program to run.
 */
#include "engine/gif/gif_source.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/failure.hpp"
#include "engine/gif/test_gif_bytes.hpp"
#include "engine/image/test_pictures.hpp"
#include "engine/probe/test_media.hpp"
#include "engine/test_folder.hpp"

namespace corvelo {
namespace {

using test::Rgba;
using test::TestGifBuilder;
using test::TestGifFrame;
using testing::ElementsAre;

using test::kBlue;
using test::kClear;
using test::kGreen;
using test::kRed;
using test::kWhite;
// Frames name colours by position: 0 red, 1 green, 2 blue, 3 white. No test rectangle is filled
// with 3, so a white pixel in a result means background rather than a drawn one.
const std::vector<std::uint32_t> kColours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};  // background index 3: white

// Fills the whole rectangle with one palette index; tests that need a pattern or a hole overwrite
// single entries of `indices` afterwards. Disposal 0 is the default, which acts like keep.
TestGifFrame rect(int left, int top, int width, int height, std::uint8_t index, int disposal = 0) {
  TestGifFrame frame;
  frame.left = left;
  frame.top = top;
  frame.width = width;
  frame.height = height;
  frame.indices.assign(static_cast<std::size_t>(width * height), index);
  frame.disposal = disposal;
  return frame;
}

// Builds a file whose screen may be smaller than its frames, since nothing here clips or checks
// the rectangles.
Bytes gifOf(int width, int height, const std::vector<TestGifFrame>& frames) {
  TestGifBuilder builder(width, height, kColours, 3);
  for (const TestGifFrame& frame : frames) builder.frame(frame);
  return builder.finish();
}

// The pixels of frame `index` in reading order.
std::vector<Rgba> shown(GifSource& source, int index) {
  // The size is irrelevant: draw replaces a canvas that does not match the GIF.
  Canvas canvas(1, 1);
  // A frame starts where the one before it ends, and the source picks the first frame that ends
  // after the time. With ends 0.1 and 0.2, index 1 draws at 0.1 and gets frame 1. A frame that
  // lasts no time cannot be reached this way.
  const double start = index == 0 ? 0 : source.frameEnds()[static_cast<std::size_t>(index - 1)];
  source.draw(canvas, start);
  std::vector<Rgba> pixels;
  for (int y = 0; y < canvas.height(); ++y) {
    for (int x = 0; x < canvas.width(); ++x) pixels.push_back(test::pixelAt(canvas, x, y));
  }
  return pixels;
}

// Turns the outcome of parsing into a string, so that accepted and refused files can be compared
// alike: the failure's sentence, or "read" when the constructor succeeds.
std::string failureOf(const Bytes& bytes) {
  try {
    // The shared bytes are a temporary that dies with this statement. That is enough here because
    // the constructor does the parsing and nothing is drawn later.
    GifSource source(std::make_shared<const Bytes>(bytes), false);
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "read";
}

TEST(GifSource, CompositesByDisposalTransparencyAndBackground) {
  // Blue, hole, blue: the middle pixel has index 0, which is also the transparent index, so it
  // must leave whatever lies beneath it.
  TestGifFrame holed = rect(0, 0, 3, 1, 2);
  holed.indices[1] = 0;
  holed.transparent = 0;
  struct Case {
    const char* name;
    std::vector<TestGifFrame> frames;
    std::vector<Rgba> last;  // the 3 × 1 screen at the last frame
  };
  // Worked example for restore previous: a red row is kept, green covers columns 0 and 1 and is
  // undone before the third frame, which puts blue in column 2. The result is red, red, blue; a
  // missing undo would give green, green, blue.
  const Case cases[] = {
      {"keep: the next frame draws over the last", {rect(0, 0, 3, 1, 0, 1), rect(1, 0, 1, 1, 1)}, {kRed, kGreen, kRed}},
      {"none behaves as keep", {rect(0, 0, 3, 1, 0, 0), rect(2, 0, 1, 1, 1)}, {kRed, kRed, kGreen}},
      {"restore to background: the background colour without transparency",
       {rect(0, 0, 3, 1, 0, 2), rect(1, 0, 1, 1, 1)},
       {kWhite, kGreen, kWhite}},
      {"restore to background: transparent once any frame has transparency",
       {rect(0, 0, 3, 1, 0, 2), holed},
       {kBlue, kClear, kBlue}},
      {"restore previous: back to what was under the frame",
       {rect(0, 0, 3, 1, 0, 1), rect(0, 0, 2, 1, 1, 3), rect(2, 0, 1, 1, 2)},
       {kRed, kRed, kBlue}},
      {"transparent pixels leave what is under them", {rect(0, 0, 3, 1, 1, 1), holed}, {kBlue, kGreen, kBlue}},
      {"areas no frame covered show the background", {rect(1, 0, 1, 1, 0)}, {kWhite, kRed, kWhite}},
      {"and nothing when some frame is transparent", {rect(1, 0, 1, 1, 0), [] {
         TestGifFrame f = rect(1, 0, 1, 1, 0);
         // No pixel of this frame uses index 2. Merely declaring a transparent index is what turns
         // the uncovered areas from white to clear.
         f.transparent = 2;
         return f;
       }()},
       {kClear, kRed, kClear}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MediaFile file = test::mediaFile("a.gif", gifOf(3, 1, c.frames));
    GifSource source(file.bytes, false);
    // Asks for the last frame straight away, so a single draw has to composite all frames before
    // it and apply their disposal.
    EXPECT_EQ(shown(source, source.frameCount() - 1), c.last);
  }
}

TEST(GifSource, ReadsLocalTablesAndInterlacedRows) {
  TestGifFrame local = rect(0, 0, 1, 10, 0);
  // Rows cycle through the four greys, so a row put in the wrong place shows up. Ten rows are
  // enough to give each of the four interlace passes at least one: rows 0 and 8, then 4, then 2
  // and 6, then the odd ones.
  for (int y = 0; y < 10; ++y) local.indices[static_cast<std::size_t>(y)] = static_cast<std::uint8_t>(y % 4);
  local.localTable = {0x101010, 0x202020, 0x303030, 0x404040};
  local.interlaced = true;
  const MediaFile file = test::mediaFile("a.gif", gifOf(1, 10, {local}));
  GifSource source(file.bytes, false);
  std::vector<int> greys;
  // Red alone identifies a grey, and the global table has only 0x00 and 0xFF as red values, so
  // using the wrong table would fail too.
  for (const Rgba& pixel : shown(source, 0)) greys.push_back(pixel.r);
  EXPECT_THAT(greys, ElementsAre(0x10, 0x20, 0x30, 0x40, 0x10, 0x20, 0x30, 0x40, 0x10, 0x20));
}

TEST(GifSource, ShortDelaysLastATenthUnlessTimingIsExact) {
  std::vector<TestGifFrame> frames;
  // The delays lie on both sides of the limit of 2 hundredths. As played they last 0.1, 0.1, 0.02
  // and 0.5 s, which adds up to 0.1, 0.2, 0.22 and 0.72; exact timing gives 0, 0.01, 0.03 and
  // 0.53.
  for (const int delay : {0, 1, 2, 50}) {
    frames.push_back(rect(0, 0, 1, 1, 0));
    frames.back().delay = delay;
  }
  const MediaFile file = test::mediaFile("a.gif", gifOf(1, 1, frames));
  GifSource played(file.bytes, false);
  GifSource exact(file.bytes, true);
  EXPECT_THAT(played.frameEnds(), ElementsAre(0.1, 0.2, testing::DoubleNear(0.22, 1e-12), testing::DoubleNear(0.72, 1e-12)));
  EXPECT_THAT(exact.frameEnds(), ElementsAre(0, 0.01, testing::DoubleNear(0.03, 1e-12), testing::DoubleNear(0.53, 1e-12)));
  EXPECT_NEAR(played.duration(), 0.72, 1e-12);
  // The first frame that ends after the time, else the last.
  EXPECT_EQ(played.frameAt(0), 0);
  // A time equal to a frame's end already belongs to the next frame.
  EXPECT_EQ(played.frameAt(0.1), 1);
  EXPECT_EQ(played.frameAt(0.5), 3);
  // Past the end the last frame stays; the time does not wrap round to the start.
  EXPECT_EQ(played.frameAt(9), 3);
  EXPECT_EQ(exact.frameAt(0), 1);  // the first frame lasts no time at all
}

TEST(GifSource, DrawsForwardIncrementallyAndReplaysBackward) {
  std::vector<TestGifFrame> frames;
  // Frame k paints only column k and is kept, so the columns filled so far tell which frames were
  // composited. The colours repeat red, green, blue.
  for (int k = 0; k < 6; ++k) frames.push_back(rect(k, 0, 1, 1, static_cast<std::uint8_t>(k % 3), 1));
  const MediaFile file = test::mediaFile("a.gif", gifOf(6, 1, frames));  // frames end at 0.1, 0.2, …
  GifSource source(file.bytes, false);
  Canvas canvas(1, 1);
  source.draw(canvas, 0.35);
  // 0.35 lies in frame 3, which ends at 0.4, so frames 0 to 3 are decoded. Column 3 is red because
  // 3 % 3 is 0, and column 4 is still background.
  EXPECT_EQ(source.framesDecoded(), 4u);
  EXPECT_EQ(test::pixelAt(canvas, 3, 0), kRed);
  EXPECT_EQ(test::pixelAt(canvas, 4, 0), kWhite);

  // The same frame again into the same canvas: nothing is redrawn.
  canvas.fill(Rgb{9, 9, 9});
  // 0.31 falls in frame 3 as well. The fill serves as a marker: a redraw would put red back into
  // column 0.
  source.draw(canvas, 0.31);
  EXPECT_EQ(test::pixelAt(canvas, 0, 0), (Rgba{9, 9, 9, 255}));
  // Another canvas gets a copy without decoding again.
  Canvas other(6, 1);
  // This canvas already has the right size but has never held the frame, so a matching size alone
  // must not count as up to date.
  source.draw(other, 0.32);
  EXPECT_EQ(source.framesDecoded(), 4u);
  EXPECT_EQ(test::pixelAt(other, 1, 0), kGreen);

  source.draw(canvas, 0.55);  // forward: two more frames
  // Frames 4 and 5 are added to the 4 decoded before; replaying from the start would have made it
  // 10.
  EXPECT_EQ(source.framesDecoded(), 6u);
  EXPECT_EQ(test::pixelAt(canvas, 5, 0), kBlue);

  source.draw(canvas, 0.05);  // backward: from the first frame again
  // Going back to frame 0 decodes just that one frame, 6 + 1 = 7. Column 1 must be white again,
  // which shows that the buffer was cleared before the replay.
  EXPECT_EQ(source.framesDecoded(), 7u);
  EXPECT_EQ(test::pixelAt(canvas, 0, 0), kRed);
  EXPECT_EQ(test::pixelAt(canvas, 1, 0), kWhite);
}

TEST(GifSource, RefusesBadAndOversizedFiles) {
  const std::string damaged = "This GIF file is damaged.";
  const std::string notGif = "This file is not a GIF image.";
  const std::string limits = "GIF inputs support up to 4 megapixels and 600 frames.";
  const std::string frames = "This GIF has invalid frames or is too large to decode here.";
  // Repeats one frame `count` times, which lets the cases sit exactly on a limit or one step past
  // it.
  auto manyFrames = [](int count, int width, int height, TestGifFrame frame) {
    TestGifBuilder builder(width, height, kColours);
    for (int i = 0; i < count; ++i) builder.frame(frame);
    return builder.finish();
  };
  // Swaps the trailer for `tail`, so the reader meets the extra bytes right after a valid frame,
  // where it expects the next block.
  auto withBytes = [](Bytes bytes, std::initializer_list<std::uint8_t> tail) {
    bytes.pop_back();  // the trailer
    bytes.insert(bytes.end(), tail);
    return bytes;
  };
  const Bytes good = gifOf(2, 2, {rect(0, 0, 2, 2, 1)});
  // 2000 × 2000 is exactly 4 megapixels, so the screen itself passes. The pixel total counts the
  // declared rectangles, not the data, which lets the frames stay empty and the file small.
  TestGifFrame nothing = rect(0, 0, 2000, 2000, 0);
  nothing.indices.clear();  // no pixels: just clear and end codes
  struct Case {
    const char* name;
    Bytes bytes;
    std::string failure;
  };
  // The descriptor is cut at 13 bytes of header and screen, 12 of the four-colour table, 8 of the
  // control block and then 5 of the descriptor. A file with a wrong signature is called not a GIF;
  // one with the right signature that breaks off later is called damaged.
  const Case cases[] = {
      {"empty file", {}, notGif},
      {"other header", Bytes{'G', 'I', 'F', '8', '8', 'a', 1, 0, 1, 0, 0, 0, 0}, notGif},
      {"header only", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0}, damaged},
      {"unknown block", withBytes(good, {0x00}), damaged},
      {"unknown extension", withBytes(good, {0x21, 0x99, 0}), damaged},
      {"control block of the wrong size", withBytes(good, {0x21, 0xF9, 5, 0, 0, 0, 0, 0, 0}), damaged},
      {"cut inside an image descriptor", Bytes(good.begin(), good.begin() + 13 + 12 + 8 + 5), damaged},
      {"cut inside a comment", withBytes(good, {0x21, 0xFE, 10, 'a'}), damaged},
      {"min code size 12", withBytes(good, {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 12, 0}), damaged},
      {"no frames", TestGifBuilder(2, 2, kColours).finish(), limits},
      {"empty screen", manyFrames(1, 0, 5, rect(0, 0, 1, 1, 0)), limits},
      {"screen over 4 megapixels", manyFrames(1, 2001, 2000, rect(0, 0, 1, 1, 0)), limits},
      {"601 frames", manyFrames(601, 2, 2, rect(0, 0, 1, 1, 0)), limits},
      {"frame of no width", gifOf(4, 4, {rect(0, 0, 0, 1, 0)}), frames},
      {"over 160 million frame pixels", manyFrames(41, 2000, 2000, nothing), frames},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failureOf(c.bytes), c.failure);
  }
  // The largest accepted values: 600 frames, and 40 frames of 4 million pixels, which make exactly
  // 160 million. One frame more of either is refused above.
  EXPECT_EQ(failureOf(manyFrames(600, 2, 2, rect(0, 0, 1, 1, 0))), "read");
  EXPECT_EQ(failureOf(manyFrames(40, 2000, 2000, nothing)), "read");
}

// Frames may reach past the logical screen (browsers and other decoders show
// such files): the part on the screen is drawn, the rest decoded and dropped,
// and disposal works on the part on the screen.
TEST(GifSource, ClipsFramesThatReachPastTheScreen) {
  TestGifFrame wide = rect(2, 1, 4, 2, 0);  // 2 columns past the right edge, rows 1–2
  // Only the first column of the frame is green. Stepping through the indices by the visible width
  // of 2 instead of the frame's 4 would put green and red in the wrong places.
  for (std::size_t i = 0; i < wide.indices.size(); ++i) wide.indices[i] = static_cast<std::uint8_t>(i % 4 == 0 ? 1 : 0);
  TestGifFrame tall = rect(0, 2, 1, 5, 2, 3);  // 3 rows past the bottom, restored afterwards
  // Interlaced, the five rows are stored in the order 0, 4, 2, 1, 3. Row 4 is off the screen but
  // comes before the visible row 1, so drawing cannot stop at the first row that falls outside.
  tall.interlaced = true;
  TestGifFrame far = rect(7, 9, 3, 3, 2);  // wholly off the screen
  const MediaFile file = test::mediaFile("a.gif", gifOf(4, 4, {wide, tall, far}));
  GifSource source(file.bytes, false);
  const Rgba W = kWhite, R = kRed, G = kGreen, B = kBlue;
  EXPECT_THAT(shown(source, 0), ElementsAre(W, W, W, W, W, W, G, R, W, W, G, R, W, W, W, W));
  EXPECT_THAT(shown(source, 1), ElementsAre(W, W, W, W, W, W, G, R, B, W, G, R, B, W, W, W));
  // The last frame draws nothing, so what changes is only the removal of the blue column, and the
  // screen equals that of frame 0.
  EXPECT_THAT(shown(source, 2), ElementsAre(W, W, W, W, W, W, G, R, W, W, G, R, W, W, W, W));
}

// Found by fuzzing: a frame wholly right of a 2 × 2 screen but on its rows,
// to be restored afterwards (disposal 3), has an empty visible part; saving
// and restoring it copied from and to no memory at all.
TEST(GifSource, FrameBesideTheScreenToBeRestoredShowsNothing) {
  const Bytes bytes = {'G', 'I', 'F', '8', '9', 'a', 0x02, 0x00, 0x02, 0x00, 0x80, 0x00, 0x00,  // 2 × 2, 2 colours
                       0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,                                    // black, white
                       0x21, 0xF9, 0x04, 0x0C, 0x0A, 0x00, 0x00, 0x00,                        // restore previous
                       0x2C, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00,            // 1 × 1 at (2, 0)
                       0x02, 0x02, 0x4C, 0x01, 0x00, 0x3B};                                   // index 1, trailer
  const MediaFile file = test::mediaFile("beside.gif", bytes);
  GifSource source(file.bytes, false);
  ASSERT_EQ(source.frameCount(), 1);
  const Rgba K = test::kBlack;
  // The frame's single white pixel lies in column 2 of a screen with columns 0 and 1, so only the
  // black background shows.
  EXPECT_THAT(shown(source, 0), ElementsAre(K, K, K, K));
  EXPECT_THAT(shown(source, 0), ElementsAre(K, K, K, K));  // drawn again from the start, after the restore
}

TEST(GifSource, ScreenWiderThanACanvasFailsToDrawPlainly) {
  // The source must be made outside the try: parsing accepts this screen, and the 20,000 pixel
  // width is refused only when a canvas of that size is needed.
  const MediaFile file = test::mediaFile("wide.gif", gifOf(20'000, 10, {rect(0, 0, 1, 1, 0)}));
  GifSource source(file.bytes, false);  // 200,000 pixels: within the reader's limits
  Canvas canvas(1, 1);
  try {
    source.draw(canvas, 0);
    ADD_FAILURE() << "drew it";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "Image dimensions must fit within 16,384px per side and 64 megapixels.");
  }
}

TEST(GifSource, ReadsFilesCutShort) {
  const Bytes whole = gifOf(20, 20, {rect(0, 0, 20, 20, 0, 1), rect(0, 0, 20, 20, 1)});
  // Without its trailer.
  {
    // The trailer is one byte, and a file that simply ends after a complete frame still counts all
    // its frames.
    const MediaFile file = test::mediaFile("a.gif", Bytes(whole.begin(), whole.end() - 1));
    GifSource source(file.bytes, false);
    EXPECT_EQ(source.frameCount(), 2);
  }
  // Cut inside the second frame's data: its first rows show, the rest stays as before.
  const MediaFile file = test::mediaFile("a.gif", Bytes(whole.begin(), whole.end() - 200));
  GifSource source(file.bytes, false);
  ASSERT_EQ(source.frameCount(), 2);
  const std::vector<Rgba> last = shown(source, 1);
  // The first pixel comes from the part of the second frame that could be decoded; the last one is
  // still the first frame's red, kept by disposal 1.
  EXPECT_EQ(last.front(), kGreen);
  EXPECT_EQ(last.back(), kRed);
}

TEST(GifSource, OneSourcePerFileAndTimingModeWhileTheFileLives) {
  const Bytes bytes = gifOf(2, 1, {rect(0, 0, 2, 1, 0), rect(0, 0, 1, 1, 1)});
  auto file = std::make_unique<MediaFile>(test::mediaFile("a.gif", bytes));
  // Held weakly so that the test itself does not keep the sources alive; otherwise the expiry
  // checks at the end could not succeed.
  std::weak_ptr<GifSource> played = openGifSource(*file);
  std::weak_ptr<GifSource> exact = openGifSource(*file, true);
  EXPECT_EQ(openGifSource(*file), played.lock());
  EXPECT_EQ(openGifSource(*file, false), played.lock());
  EXPECT_EQ(openGifSource(*file, true), exact.lock());
  EXPECT_NE(exact.lock(), played.lock());
  EXPECT_NE(openGifSource(test::mediaFile("b.gif", bytes)), played.lock());  // same content, another file

  auto copy = std::make_unique<MediaFile>(*file);  // an item's copy shares the bytes
  file.reset();
  // The first MediaFile is gone, yet its copy finds the same source: identity follows the shared
  // bytes, not the MediaFile object.
  EXPECT_EQ(openGifSource(*copy), played.lock());
  copy.reset();
  // Sources of released files stay until the next open, so an unrelated file is opened to have
  // them dropped before the checks.
  openGifSource(test::mediaFile("c.gif", bytes));
  EXPECT_TRUE(played.expired()) << "a source outlived its file";
  EXPECT_TRUE(exact.expired());
}

// GIFs from ffmpeg's encoder (sub-rectangles, transparency for unchanged
// pixels) look the same through our reader as through ffmpeg's decoder.
TEST(GifSource, MatchesFfmpegOnItsOwnGifs) {
  test::TestFolder folder;
  struct Case {
    const char* name;
    const char* arguments;
  };
  const Case cases[] = {
      {"moving pattern", "-f lavfi -i testsrc=size=64x48:rate=10:duration=1"},
      {"box moving over a still background: sub-rectangles with transparent pixels",
       "-f lavfi -i color=c=navy:s=64x48:r=8:d=1 -f lavfi -i color=c=yellow:s=12x12:r=8 "
       "-filter_complex \"[0][1]overlay=x='t*40':y=10:shortest=1\""},
      {"box moving over nothing: restore to background, uncovered areas transparent",
       "-f lavfi -i color=c=black@0.0:s=48x32:r=5:d=1,format=rgba -f lavfi -i color=c=red:s=10x10:r=5 "
       "-filter_complex \"[0][1]overlay=x='t*30':y=8:shortest=1,split[a][b];"
       "[a]palettegen=reserve_transparent=1[p];[b][p]paletteuse=alpha_threshold=128\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes gif = test::makeMedia(folder, "made.gif", c.arguments);
    ASSERT_FALSE(gif.empty());
    const std::string raw = folder / "frames.rgba";
    // Passthrough keeps ffmpeg from repeating or dropping frames to even out the rate, so the raw
    // output has one picture for each GIF frame.
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -i '" + (folder / "made.gif") +
                           "' -fps_mode passthrough -f rawvideo -pix_fmt rgba '" + raw + "'")
                              .c_str()),
              0);
    const Bytes decoded = test::readBytes(raw);
    const MediaFile file = test::mediaFile("made.gif", gif);
    GifSource source(file.bytes, true);
    const std::size_t frameBytes = static_cast<std::size_t>(source.width()) * source.height() * 4;
    // Has to stop the test on a mismatch, because the loop below cuts `decoded` into slices by
    // frame number. A 64 × 48 picture takes 12,288 bytes, so frame 2 starts at byte 24,576.
    ASSERT_EQ(decoded.size(), frameBytes * static_cast<std::size_t>(source.frameCount()));
    Canvas canvas(1, 1);
    for (int k = 0; k < source.frameCount(); ++k) {
      // The canvas is reused and the times rise, so each step composites one frame onto the last,
      // the usual path during playback.
      source.draw(canvas, k == 0 ? 0 : source.frameEnds()[static_cast<std::size_t>(k - 1)]);
      Bytes ours = canvas.readRgba();
      Bytes theirs(decoded.begin() + static_cast<std::ptrdiff_t>(frameBytes * k),
                   decoded.begin() + static_cast<std::ptrdiff_t>(frameBytes * (k + 1)));
      // Fully transparent pixels carry no colour.
      for (std::size_t i = 0; i < theirs.size(); i += 4) {
        // The canvas holds premultiplied colour, which is zero at zero alpha, while ffmpeg may
        // leave a colour there. Clearing it compares only what can be seen.
        if (theirs[i + 3] == 0) theirs[i] = theirs[i + 1] = theirs[i + 2] = 0;
      }
      // Comparing to a bool keeps a mismatch down to the frame number instead of printing
      // thousands of bytes.
      EXPECT_TRUE(ours == theirs) << "frame " << k;
    }
  }
}

}  // namespace
}  // namespace corvelo
