#include "engine/mp3/pcm_render.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace corvelo {
namespace {

// A decoded block of `count` samples per channel, sample i of channel c
// being value(c, first + i).
FramePtr block(AVSampleFormat format, int channels, int rate, int first, int count,
               const std::function<float(int, int)>& value) {
  FramePtr frame = makeFrame();
  frame->format = format;
  frame->sample_rate = rate;
  frame->nb_samples = count;
  av_channel_layout_default(&frame->ch_layout, channels);
  if (av_frame_get_buffer(frame.get(), 0) < 0) throw std::bad_alloc();
  for (int i = 0; i < count; ++i) {
    for (int c = 0; c < channels; ++c) {
      const float v = value(c, first + i);
      if (format == AV_SAMPLE_FMT_FLTP) {
        reinterpret_cast<float*>(frame->extended_data[c])[i] = v;
      } else {  // packed 16-bit
        reinterpret_cast<std::int16_t*>(frame->data[0])[i * channels + c] = static_cast<std::int16_t>(v * 32768);
      }
    }
  }
  return frame;
}

// A render whose output blocks (of 100 frames, so that most outputs span
// several) are put back together, checking each block's length on the way.
struct Rendered {
  Rendered(double start, int channels, int rate, std::int64_t frames)
      : target(start, channels, rate, frames, kBlock, [this, frames](PcmBlock block) {
          ASSERT_EQ(block.size(), out.size());
          const std::int64_t done = static_cast<std::int64_t>(out[0].size());
          ASSERT_EQ(static_cast<std::int64_t>(block[0].size()), std::min(kBlock, frames - done));
          for (std::size_t c = 0; c < block.size(); ++c) out[c].insert(out[c].end(), block[c].begin(), block[c].end());
        }),
        out(static_cast<std::size_t>(channels)) {}
  std::vector<std::vector<float>> finish() {
    target.finish();
    return out;
  }
  static constexpr std::int64_t kBlock = 100;
  PcmRender target;
  std::vector<std::vector<float>> out;
};

// Feeds a source of `total` samples in blocks of `size` until the render is full.
std::vector<std::vector<float>> render(Rendered& rendered, AVSampleFormat format, int channels, int rate, int total,
                                       int size, const std::function<float(int, int)>& value) {
  for (int first = 0; first < total; first += size) {
    if (!rendered.target.add(*block(format, channels, rate, first, std::min(size, total - first), value))) break;
  }
  return rendered.finish();
}

TEST(PcmRender, MixesStereoToTheMeanAndMonoToBothChannels) {
  Rendered toMono(0, 1, 8000, 800);
  const auto mono = render(toMono, AV_SAMPLE_FMT_FLTP, 2, 8000, 800, 256,
                           [](int c, int) { return c == 0 ? 0.5f : 0.1f; });
  ASSERT_EQ(mono.size(), 1u);
  for (const float v : mono[0]) ASSERT_NEAR(v, 0.3f, 1e-6);

  Rendered toStereo(0, 2, 8000, 800);
  const auto stereo = render(toStereo, AV_SAMPLE_FMT_FLTP, 1, 8000, 800, 256,
                             [](int, int i) { return static_cast<float>(i % 100) / 100; });
  ASSERT_EQ(stereo.size(), 2u);
  EXPECT_EQ(stereo[0], stereo[1]);
  EXPECT_FLOAT_EQ(stereo[0][150], 0.5f);
}

TEST(PcmRender, StartsAtTheTrimStartInsideABlockOfPackedSamples) {
  // A ramp of whole 16-bit steps, so that sample i reads back exactly.
  const auto ramp = [](int, int i) { return static_cast<float>(i) / 32768; };
  Rendered target(0.5, 1, 1000, 300);  // from sample 500 of a 1000 Hz source
  const auto out = render(target, AV_SAMPLE_FMT_S16, 1, 1000, 2000, 333, ramp);
  ASSERT_EQ(out[0].size(), 300u);
  for (int i = 0; i < 300; ++i) ASSERT_FLOAT_EQ(out[0][static_cast<std::size_t>(i)], ramp(0, 500 + i)) << i;
}

TEST(PcmRender, FillsWithSilenceWhereTheSourceEndsEarly) {
  Rendered target(0.25, 2, 1000, 1000);
  const auto out = render(target, AV_SAMPLE_FMT_FLTP, 2, 1000, 500, 128, [](int, int) { return 0.25f; });
  ASSERT_EQ(out[1].size(), 1000u);
  EXPECT_FLOAT_EQ(out[1][0], 0.25f);
  EXPECT_FLOAT_EQ(out[1][249], 0.25f);
  EXPECT_FLOAT_EQ(out[1][250], 0.0f);
  EXPECT_FLOAT_EQ(out[1][999], 0.0f);
}

TEST(PcmRender, ResamplesToTheExactLengthWithoutShiftingTheSignal) {
  constexpr double tone = 220;
  const auto sine = [](int sourceRate) {
    return [sourceRate](int, int i) {
      return static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * tone * i / sourceRate));
    };
  };
  for (const auto& [from, to, start] : {std::tuple{44100, 48000, 0.0}, {48000, 22050, 0.3}, {8000, 44100, 0.1}}) {
    const std::int64_t frames = static_cast<std::int64_t>(std::ceil(0.5 * to));
    Rendered target(start, 1, to, frames);
    const auto out = render(target, AV_SAMPLE_FMT_FLTP, 1, from, from, 1024, sine(from));
    ASSERT_EQ(out[0].size(), static_cast<std::size_t>(frames));
    // Away from the edges every output sample is the tone at its own time.
    for (std::int64_t k = frames / 10; k < frames - frames / 10; ++k) {
      const double expected = 0.5 * std::sin(2 * std::numbers::pi * tone * (start + static_cast<double>(k) / to));
      ASSERT_NEAR(out[0][static_cast<std::size_t>(k)], expected, 0.01) << from << "→" << to << " at " << k;
    }
  }
}

TEST(PcmRender, FollowsAChangeOfSourceRateMidStream) {
  // 0.5 s at 8000 Hz, then 0.5 s at 16000 Hz, rendered from 0.25 s.
  Rendered target(0.25, 1, 16000, 8000);
  for (int first = 0; first < 4000; first += 1000) {
    target.target.add(*block(AV_SAMPLE_FMT_FLTP, 1, 8000, first, 1000, [](int, int) { return 0.2f; }));
  }
  for (int first = 0; first < 8000; first += 1000) {
    target.target.add(*block(AV_SAMPLE_FMT_FLTP, 1, 16000, first, 1000, [](int, int) { return -0.2f; }));
  }
  const auto out = target.finish();
  EXPECT_NEAR(out[0][2000], 0.2f, 0.01);   // 0.375 s
  EXPECT_NEAR(out[0][6000], -0.2f, 0.01);  // 0.625 s
  EXPECT_NEAR(out[0][7000], -0.2f, 0.01);
}

}  // namespace
}  // namespace corvelo
