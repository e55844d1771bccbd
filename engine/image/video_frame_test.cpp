#include "engine/image/video_frame.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/failure.hpp"
#include "engine/image_codecs/test_files.hpp"
#include "engine/image/test_pictures.hpp"

namespace corvelo {
namespace {

using test::pixelAt;

// Eight seconds at 10 frames per second: each frame shows a number below 128
// in binary as seven stripes 16 pixels wide (white for a set bit, lowest bit
// on the left). A key frame every two seconds and B-frames, so reading on,
// seeking and the decoder's reordering all matter.
constexpr double kClipSeconds = 8;
constexpr int kClipFps = 10;
// `number` is the number shown by frame N, an expression of N.
std::string numberedClip(const std::string& number) {
  return "-f lavfi -i nullsrc=s=112x16:r=10:d=8 -vf \"format=gray,"
         "geq=lum='255*mod(floor((" + number + ")/pow(2,floor(X/16))),2)',format=yuv420p\" "
         "-c:v libx264 -g 20 -keyint_min 20 -sc_threshold 0 -bf 2";
}

// Read at the middle of each stripe, at whatever size the frame was drawn.
int frameNumber(const Canvas& frame) {
  int number = 0;
  for (int bit = 0; bit < 7; ++bit) {
    const int x = (16 * bit + 8) * frame.width() / 112;
    if (pixelAt(frame, x, frame.height() / 2).r > 128) number |= 1 << bit;
  }
  return number;
}

// The frame showing at `seconds`: the last one starting at or before it,
// within the clip less its last 0.02 s.
int expectedFrame(double seconds) {
  const double clamped = std::clamp(seconds, 0.0, kClipSeconds - 0.02);
  return static_cast<int>(std::floor(clamped * kClipFps + 1e-6));
}

bool samePixels(const Canvas& a, const Canvas& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int y = 0; y < a.height(); ++y) {
    if (std::memcmp(a.row(y), b.row(y), static_cast<std::size_t>(a.width()) * 4) != 0) return false;
  }
  return true;
}

class VideoFrame : public testing::Test {
 protected:
  void SetUp() override {
    clip_ = test::makeMedia(folder_, "numbered.mp4", numberedClip("N"));
    ASSERT_FALSE(clip_.empty());
  }
  // A new copy each time, so that no reader is open for it yet.
  SharedBytes freshFile() const { return std::make_shared<const Bytes>(clip_); }

  // Draws each time in turn from the kept reader and checks it against a
  // fresh open of the file and against the frame numbering.
  void expectSeries(const SharedBytes& file, const std::vector<double>& times) const {
    for (const double t : times) {
      SCOPED_TRACE("t = " + std::to_string(t));
      const Canvas kept = renderVideoFrame(file, t, kClipSeconds);
      const Canvas fresh = renderVideoFrame(std::span<const std::uint8_t>(*file), t, kClipSeconds);
      EXPECT_EQ(frameNumber(kept), expectedFrame(t));
      EXPECT_EQ(frameNumber(fresh), expectedFrame(t));
      EXPECT_TRUE(samePixels(kept, fresh));
    }
  }

  test::TestFolder folder_;
  Bytes clip_;
};

TEST_F(VideoFrame, KeptReaderDrawsTheSameFramesAsAFreshOpen) {
  struct Case {
    const char* name;
    std::vector<double> times;
  };
  const std::vector<Case> cases{
      {"forward steps, across a key frame", {0, 0.1, 0.25, 0.3, 0.45, 1.0, 1.95, 2.0, 2.05, 2.31, 3.3}},
      {"every frame, then between frames", {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.75, 0.79, 0.8, 0.85}},
      {"repeated times", {0.5, 0.5, 0.5, 0.55, 0.55, 2.0, 2.0}},
      {"backwards", {3.0, 3.5, 1.2, 1.25, 0.0, 4.1, 3.95}},
      {"backwards within the same frame", {1.08, 1.02, 1.0, 1.09}},
      {"far ahead, then on", {0.1, 5.3, 5.4, 7.0, 7.05}},
      {"far ahead within reach of the next key frame", {0.2, 2.35, 2.4}},
      {"to the end and past it, then back", {6.5, 7.9, 7.99, 20, 20, 7.5, -3}},
      {"before the start", {-1, 0, 0.05}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectSeries(freshFile(), c.times);
  }
}

// In a clip whose B pictures nothing refers to, a steady series of times
// lets the decoder drop the pictures none of its times shows; a time off
// the series' pace that falls on one of them must still show it.
TEST_F(VideoFrame, SteadySeriesPassesOverUnshownPicturesAndFindsThemWhenLeft) {
  const Bytes clip =
      test::makeMedia(folder_, "b-pictures.mp4", numberedClip("N") + " -x264-params b-pyramid=none:b-adapt=0");
  ASSERT_FALSE(clip.empty());
  struct Case {
    const char* name;
    std::vector<double> times;
  };
  const std::vector<Case> cases{
      {"off the pace onto a dropped picture", {0, 0.3, 0.6, 0.9, 1.2, 1.5, 1.8, 2.1, 2.25, 2.4, 2.7, 3.0, 3.3, 3.45, 3.6}},
      {"a pace finer than the frames", {4.0, 4.05, 4.1, 4.15, 4.2, 4.25, 4.3, 4.35, 4.4}},
      {"a series, then back", {5.0, 5.3, 5.6, 5.9, 6.2, 6.5, 6.1, 6.4, 6.7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectSeries(std::make_shared<const Bytes>(clip), c.times);
  }
  // With B pictures that others refer to as well (x264's default pyramid),
  // a pace of whole frames whose times fall on picture starts, and a time off it.
  SCOPED_TRACE("every third frame of a pyramid, then off the pace");
  expectSeries(freshFile(), {0, 0.3, 0.6, 0.9, 1.2, 1.5, 1.8, 2.1, 2.4, 2.5, 2.7, 3.0, 3.3, 3.6, 3.7, 3.9});
}

TEST_F(VideoFrame, AskedSizesShrinkButNeverEnlarge) {
  struct Case {
    std::optional<FrameSize> asked;
    FrameSize drawn;
  };
  const std::vector<Case> cases{
      {std::nullopt, {112, 16}},
      {FrameSize{56, 8}, {56, 8}},
      {FrameSize{112, 8}, {112, 8}},    // narrower only
      {FrameSize{70, 16}, {70, 16}},    // shorter only
      {FrameSize{112, 16}, {112, 16}},  // the frame's own size
      {FrameSize{224, 32}, {112, 16}},  // larger: left to the caller
      {FrameSize{56, 32}, {112, 16}},   // taller though narrower
      {FrameSize{0, 8}, {112, 16}},
  };
  const SharedBytes file = freshFile();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked ? std::to_string(c.asked->width) + " x " + std::to_string(c.asked->height) : "no size");
    const Canvas frame = renderVideoFrame(file, 3.3, kClipSeconds, c.asked);
    EXPECT_EQ((FrameSize{frame.width(), frame.height()}), c.drawn);
    EXPECT_EQ(frameNumber(frame), 33);
  }
}

TEST_F(VideoFrame, KeptReaderDrawsAtChangingSizesAsAFreshOpenDoes) {
  struct Step {
    double seconds;
    std::optional<FrameSize> size;
  };
  const FrameSize half{56, 8};
  const FrameSize other{84, 12};
  const std::vector<Step> steps{{0, half},    {0.1, half},         {0.2, std::nullopt}, {0.3, half},
                                {0.3, other}, {2.1, other},        {2.2, half},         {1.0, std::nullopt},
                                {1.1, other}, {5.5, FrameSize{224, 32}}};
  const SharedBytes file = freshFile();
  for (const Step& step : steps) {
    SCOPED_TRACE("t = " + std::to_string(step.seconds) + (step.size ? " at " + std::to_string(step.size->width) : ""));
    const Canvas kept = renderVideoFrame(file, step.seconds, kClipSeconds, step.size);
    const Canvas fresh =
        renderVideoFrame(std::span<const std::uint8_t>(*file), step.seconds, kClipSeconds, step.size);
    EXPECT_EQ(frameNumber(kept), expectedFrame(step.seconds));
    EXPECT_TRUE(samePixels(kept, fresh));
  }
}

TEST_F(VideoFrame, ThreadsDrawingFromOneFileEachGetTheirOwnFrames) {
  const SharedBytes file = freshFile();
  std::vector<std::thread> threads;
  std::vector<std::vector<int>> drawn(3);
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    threads.emplace_back([&, i] {
      for (int k = 0; k < 40; ++k) {
        drawn[i].push_back(frameNumber(renderVideoFrame(file, 0.1 * (static_cast<int>(i) * 13 + k), kClipSeconds)));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    SCOPED_TRACE("thread " + std::to_string(i));
    for (int k = 0; k < 40; ++k) EXPECT_EQ(drawn[i][k], std::min(79, static_cast<int>(i) * 13 + k)) << "draw " << k;
  }
}

TEST_F(VideoFrame, FilesDrawnInTurnKeepTheirOwnReaders) {
  // The second file counts down from 79.
  const SharedBytes up = freshFile();
  const SharedBytes down =
      std::make_shared<const Bytes>(test::makeMedia(folder_, "countdown.mp4", numberedClip("79-N")));
  ASSERT_FALSE(down->empty());
  for (const double t : {0.0, 0.3, 0.3, 1.7, 2.2, 1.0, 6.0}) {
    SCOPED_TRACE("t = " + std::to_string(t));
    EXPECT_EQ(frameNumber(renderVideoFrame(up, t, kClipSeconds)), expectedFrame(t));
    EXPECT_EQ(frameNumber(renderVideoFrame(down, t, kClipSeconds)), 79 - expectedFrame(t));
  }
}

TEST_F(VideoFrame, ReadersOfReleasedFilesAreClosed) {
  std::vector<SharedBytes> files;
  for (int i = 0; i < 6; ++i) {
    files.push_back(freshFile());
    renderVideoFrame(files.back(), 0.5, kClipSeconds);
  }
  // Only a few files keep a reader open.
  EXPECT_GE(openVideoReaderCount(), 1u);
  EXPECT_LE(openVideoReaderCount(), 4u);
  files.clear();
  EXPECT_EQ(openVideoReaderCount(), 0u);

  // A file that keeps a reader drops it once released, and its frames are
  // still drawn right while it lives.
  SharedBytes file = freshFile();
  expectSeries(file, {0.3, 0.7});
  EXPECT_EQ(openVideoReaderCount(), 1u);
  file.reset();
  EXPECT_EQ(openVideoReaderCount(), 0u);
}

TEST_F(VideoFrame, FailuresAreTheSameThroughAKeptReader) {
  const SharedBytes audio =
      std::make_shared<const Bytes>(test::makeMedia(folder_, "tone.m4a", "-f lavfi -i sine=d=0.5 -c:a aac"));
  ASSERT_FALSE(audio->empty());
  const SharedBytes junk = std::make_shared<const Bytes>(Bytes(1000, 7));
  struct Case {
    const char* name;
    SharedBytes file;
    const char* failure;
  };
  for (const Case& c : std::vector<Case>{{"no video track", audio, "No video frame in this file."},
                                         {"not media", junk, "Input has an unsupported or unrecognizable format."},
                                         {"no bytes", nullptr, "Input has an unsupported or unrecognizable format."}}) {
    SCOPED_TRACE(c.name);
    try {
      renderVideoFrame(c.file, 0, 1);
      ADD_FAILURE() << "drawn";
    } catch (const Failure& failure) {
      EXPECT_STREQ(failure.what(), c.failure);
    }
  }
}

}  // namespace
}  // namespace corvelo
