/*
 * Builds small clips and sounds with lavfi, runs `trimContext` on them and compares the result
 * with values worked out from the source's formula. The video test decodes the returned JPEG again
 * and reads grey levels tile by tile, with `stripTimes` telling which moment each tile stands for.
 * The sound test looks for a loud second in the peaks, in both the fully decoded and the sampled
 * way. The last test covers the two failure sentences and cancellation.
 */
#include "engine/trim/trim_context.hpp"

#include <algorithm>
#include <cmath>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/failure.hpp"
#include "engine/image_codecs/still_image_decode.hpp"
#include "engine/image/test_pictures.hpp"
#include "engine/probe/test_media.hpp"
#include "engine/settings/test_sources.hpp"
#include "engine/test_folder.hpp"

namespace corvelo {
namespace {

// Eight seconds whose grey level rises 30 steps a second, a key frame each second.
MediaFile risingGreyClip(const test::TestFolder& folder) {
  // Eight seconds at 30 steps reach 240 at most, so the `min` with 255 never flattens the ramp and
  // each moment keeps a grey of its own.
  return test::mediaFile("grey.mp4", test::makeMedia(folder, "grey.mp4",
                                                     "-f lavfi -i \"color=c=black:s=320x180:r=10:d=8,"
                                                     "geq=lum=min(255\\,T*30):cb=128:cr=128\" "
                                                     "-c:v libx264 -g 10 -pix_fmt yuv420p"));
}

// Each tile shows the frame at its time, or the key frame before that time
// when it lies inside the tile's own stretch of the window.
TEST(TrimContext, AStripShowsTheWindowsFramesLeftToRight) {
  test::TestFolder folder;
  const MediaFile clip = risingGreyClip(folder);
  ASSERT_FALSE(clip.view().empty());
  SourceFacts facts = test::videoSource(320, 180, "MP4", false);
  facts.duration = 8;

  // Over 0–8 a tile spans a whole second and holds a key frame. Over 4–8 it spans half a second,
  // so every other tile has none and must show the exact frame.
  for (const auto& [from, to] : {std::pair{0.0, 8.0}, std::pair{4.0, 8.0}}) {
    const TrimContext context = trimContext(facts, clip, from, to, CancelToken());
    ASSERT_TRUE(context.strip);
    const Canvas strip = loadImage(test::mediaFile("strip.jpg", *context.strip));
    ASSERT_EQ(strip.width(), 768);
    ASSERT_EQ(strip.height(), 60);
    const auto times = stripTimes(facts.duration, from, to);
    for (int tile = 0; tile < kStripTiles; ++tile) {
      // The grey level is a limited-range luma, shown stretched to full range.
      const double time = times[static_cast<std::size_t>(tile)];
      const double key = std::floor(time);
      // Window 4–8: tile 0 has time 4.25 and starts at 4, so key frame 4 is shown. Tile 1 has time
      // 4.75 but starts at 4.5, so key frame 4 lies outside and the frame at 4.75 is expected.
      const double shown = key >= from + tile * (to - from) / 8 ? key : time;
      const double luma = std::min(255.0, shown * 30);
      // Luma 120 at 4 s gives 104 * 255 / 219, about 121; luma 0 at the start would give −19 and
      // is clamped to black.
      const int expected = std::clamp(static_cast<int>(std::lround((luma - 16) * 255 / 219)), 0, 255);
      // The tile is covered edge to edge with the frame of its time.
      for (int x : {tile * 96 + 2, tile * 96 + 48, tile * 96 + 93}) {
        EXPECT_NEAR(test::pixelAt(strip, x, 30).g, expected, 12) << from << "-" << to << " tile " << tile << " x " << x;
      }
    }
  }
  // The last tile's middle is 6 + 7.5 / 8 * 2 = 7.875, below the cap of duration − 0.02.
  EXPECT_THAT(stripTimes(8, 6, 8).back(), ::testing::DoubleNear(7.875, 1e-9));
  // Here the middle would be 7.99375, so the cap takes over and gives 7.98.
  EXPECT_THAT(stripTimes(8, 7.9, 8).back(), ::testing::DoubleNear(7.98, 1e-9));
}

// 61 s at 8 kHz, silent but for a loud second from 30 s to 31 s.
Bytes burst(const test::TestFolder& folder, const std::string& name, const std::string& codec) {
  return test::makeMedia(folder, name,
                         "-f lavfi -i aevalsrc='if(between(t\\,30\\,31)\\,0.8*sin(2*PI*440*t)\\,0)':d=61:s=8000 " +
                             codec);
}

TEST(TrimContext, TheWaveformPeaksWhereTheSoundIsAndLongWindowsAreSampled) {
  test::TestFolder folder;
  for (const auto& [name, codec] : {std::pair{"burst.wav", "-c:a pcm_s16le"}, std::pair{"burst.mp3", "-c:a libmp3lame"}}) {
    const MediaFile file = test::mediaFile(name, burst(folder, name, codec));
    ASSERT_FALSE(file.view().empty()) << name;
    SourceFacts facts = test::audioOnly();
    facts.duration = 61;

    struct Window {
      double from, to;
      bool sampled;
    };
    // Sampling begins only above 60 s, so 61 and exactly 60 test both sides of the limit; 25–35
    // also starts the decoding in the middle of the file.
    for (const Window window : {Window{0, 61, true}, Window{0, 60, false}, Window{25, 35, false}}) {
      const TrimContext context = trimContext(facts, file, window.from, window.to, CancelToken());
      EXPECT_FALSE(context.strip);
      EXPECT_EQ(context.sampled, window.sampled) << name;
      ASSERT_EQ(context.peaks.size(), 128u);
      const double width = (window.to - window.from) / 128;
      for (std::size_t bin = 0; bin < 128; ++bin) {
        const double start = window.from + bin * width;
        const double centre = start + width / 2;
        // A sampled bin knows only the packet at its centre, so the centre decides: over 0–61
        // these are bins 63 and 64, at about 30.26 and 30.74. A fully decoded bin counts when it
        // lies wholly in the burst.
        const bool inside = window.sampled ? centre > 30.05 && centre < 30.95 : start > 30.05 && start + width < 30.95;
        // Bins near the burst's edges are neither inside nor outside and go unchecked, since a
        // packet or lossy coding can carry sound a little past the edge.
        const bool outside = start + width < 29.8 || start > 31.2;
        // Lossy coding at 8 kHz takes some of the peak off; silence stays silent.
        if (inside) {
          EXPECT_GT(context.peaks[bin], 0.5) << name << " bin " << bin << " of " << window.from << "-" << window.to;
        }
        if (outside) {
          EXPECT_LT(context.peaks[bin], 0.05) << name << " bin " << bin << " of " << window.from << "-" << window.to;
        }
      }
    }
  }
}

TEST(TrimContext, RefusesSoundItCannotDecodeAndStopsWhenCancelled) {
  SourceFacts facts = test::audioOnly();
  const Bytes text{'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'};
  struct Case {
    MediaFile file;
    const char* sentence;
  };
  // The text has bytes but no audio track, so it fails on opening; the null buffer is refused
  // before any decoding is tried.
  const Case cases[] = {
      {test::mediaFile("notes.mp3", text), kWaveformUndecodable},
      {MediaFile{"gone.mp3", "", nullptr, 0}, kWaveformUnavailable},
  };
  for (const Case& c : cases) {
    try {
      trimContext(facts, c.file, 0, 10, CancelToken());
      ADD_FAILURE() << c.sentence;
    } catch (const Failure& failure) {
      EXPECT_STREQ(failure.what(), c.sentence);
    }
  }
  test::TestFolder folder;
  const MediaFile tone = test::mediaFile("tone.wav", test::makeMedia(folder, "tone.wav", "-f lavfi -i sine=d=1"));
  CancelToken cancelled;
  cancelled.cancel();
  // The tone itself can be decoded, so the exception has to come from the token, which is looked
  // at before the first block is read.
  EXPECT_THROW(trimContext(facts, tone, 0, 1, cancelled), Cancelled);
}

}  // namespace
}  // namespace corvelo
