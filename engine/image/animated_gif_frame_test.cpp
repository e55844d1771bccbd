#include "engine/image/animated_gif_frame.hpp"

#include <gtest/gtest.h>

#include "engine/gif/test_gif_bytes.hpp"
#include "engine/image/source_frame.hpp"
#include "engine/image/test_pictures.hpp"
#include "engine/probe/test_media.hpp"
#include "engine/settings/test_sources.hpp"

namespace corvelo {
namespace {

TEST(AnimatedGifFrame, DrawsTheFrameShownAtATimeInEitherTimingMode) {
  // Three 3 × 2 frames of red, green and blue, each with a delay of 1 hundredth.
  test::TestGifBuilder builder(3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
  for (std::uint8_t index = 0; index < 3; ++index) {
    test::TestGifFrame frame;
    frame.width = 3;
    frame.height = 2;
    frame.indices.assign(6, index);
    frame.delay = 1;
    builder.frame(frame);
  }
  const MediaFile file = test::mediaFile("a.gif", builder.finish());
  const SourceFacts facts = test::animatedGif(3, 2, 0.3);
  const RenderItem item{facts, file};

  const Canvas played = renderAnimatedGifFrame(item, 0.15, false);  // short delays count as 0.1 s
  EXPECT_EQ(played.width(), 3);
  EXPECT_EQ(played.height(), 2);
  EXPECT_EQ(test::pixelAt(played, 2, 1), (test::Rgba{0, 255, 0, 255}));
  const Canvas exact = renderAnimatedGifFrame(item, 0.015, true);
  EXPECT_EQ(test::pixelAt(exact, 0, 0), (test::Rgba{0, 255, 0, 255}));
  // Through the source picture path, scaled to a width.
  const Canvas scaled = renderSourceFrame(item, 0.25, 6);
  EXPECT_EQ(scaled.width(), 6);
  EXPECT_EQ(scaled.height(), 4);
  EXPECT_EQ(test::pixelAt(scaled, 3, 2), (test::Rgba{0, 0, 255, 255}));
}

}  // namespace
}  // namespace corvelo
