/*
 * Checks YuvToBgra against swscale, which serves as the reference. One test builds a picture
 * holding each 8-bit Y, U, V triple once, converts it whole through swscale and row by row through
 * convertRow, and compares the bytes for several matrices and ranges. The other needs no
 * reference: it converts rows of several lengths and compares each with the same pixels converted
 * singly.
 */
#include "engine/image/yuv_to_bgra.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include "engine/media/ffmpeg_handles.hpp"

namespace corvelo {
namespace {

// Every Y, U, V combination once: a 4096 × 4096 picture of 4:4:4 planes.
constexpr int kSide = 4096;

// The pixel's index is its colour: the low 8 bits give Y, the next 8 U and the top 8 V. Row 1,
// column 5 is index 4101, so Y 5, U 16, V 0. 4096 × 4096 is 2^24, so no triple repeats or is left
// out.
FramePtr everyColour(AVColorSpace space, AVColorRange range) {
  FramePtr frame = makeFrame();
  frame->format = AV_PIX_FMT_YUV444P;
  frame->width = kSide;
  frame->height = kSide;
  frame->colorspace = space;
  frame->color_range = range;
  // The buffer is sized from the format, width and height, so these are set first. Its rows may be
  // padded, hence linesize rather than kSide in the indexing below.
  if (av_frame_get_buffer(frame.get(), 0) < 0) throw std::bad_alloc();
  for (int row = 0; row < kSide; ++row) {
    for (int column = 0; column < kSide; ++column) {
      const int i = row * kSide + column;
      frame->data[0][row * frame->linesize[0] + column] = static_cast<std::uint8_t>(i & 255);
      frame->data[1][row * frame->linesize[1] + column] = static_cast<std::uint8_t>((i >> 8) & 255);
      frame->data[2][row * frame->linesize[2] + column] = static_cast<std::uint8_t>(i >> 16);
    }
  }
  return frame;
}

// swscale set up as the video reader sets it up for colour at the same size.
std::vector<std::uint8_t> byScaler(const AVFrame& frame) {
  SwsPtr scaler(sws_alloc_context());
  SwsContext* s = scaler.get();
  av_opt_set_int(s, "srcw", frame.width, 0);
  av_opt_set_int(s, "srch", frame.height, 0);
  av_opt_set_int(s, "src_format", frame.format, 0);
  av_opt_set_int(s, "dstw", frame.width, 0);
  av_opt_set_int(s, "dsth", frame.height, 0);
  av_opt_set_int(s, "dst_format", AV_PIX_FMT_BGRA, 0);
  av_opt_set_int(s, "sws_flags", SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, 0);
  EXPECT_GE(sws_init_context(s, nullptr, nullptr), 0);
  const int space = frame.colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : frame.colorspace;
  // Any range but JPEG counts as limited here, as it does in YuvToBgra, so the case with an
  // unspecified range compares like with like. Brightness 0 and contrast and saturation of 1 << 16
  // (1.0 in 16.16) are the neutral settings that coefficientsFor assumes.
  sws_setColorspaceDetails(s, sws_getCoefficients(space), frame.color_range == AVCOL_RANGE_JPEG ? 1 : 0,
                           sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(kSide) * kSide * 4);
  std::uint8_t* planes[4] = {out.data(), nullptr, nullptr, nullptr};
  const int strides[4] = {kSide * 4, 0, 0, 0};
  sws_scale(s, frame.data, frame.linesize, 0, frame.height, planes, strides);
  return out;
}

TEST(YuvToBgra, GivesSwscalesBytesForEveryColourInEachMatrixAndRange) {
  const struct {
    AVColorSpace space;
    AVColorRange range;
  } cases[] = {{AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_MPEG}, {AVCOL_SPC_BT709, AVCOL_RANGE_MPEG},
               {AVCOL_SPC_BT709, AVCOL_RANGE_JPEG},       {AVCOL_SPC_SMPTE170M, AVCOL_RANGE_MPEG},
               {AVCOL_SPC_BT470BG, AVCOL_RANGE_JPEG},     {AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_UNSPECIFIED}};
  for (const auto& [space, range] : cases) {
    const FramePtr frame = everyColour(space, range);
    const std::vector<std::uint8_t> expected = byScaler(*frame);
    const YuvToBgra converter(space, range);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(kSide) * 4);
    int differences = 0;
    // Stops after the first row that differs, and reports at most five bytes of it, so a wrong
    // coefficient doesn't flood the log.
    for (int y = 0; y < kSide && differences == 0; ++y) {
      converter.convertRow(frame->data[0] + y * frame->linesize[0], frame->data[1] + y * frame->linesize[1],
                           frame->data[2] + y * frame->linesize[2], row.data(), kSide);
      const std::uint8_t* want = expected.data() + static_cast<std::size_t>(y) * kSide * 4;
      for (int x = 0; x < kSide * 4 && differences < 5; ++x) {
        if (row[static_cast<std::size_t>(x)] != want[x]) {
          ++differences;
          // Back from byte to colour index: four bytes per pixel, so x / 4 is the column and x % 4
          // the channel, 0 for blue up to 3 for alpha.
          const int i = y * kSide + x / 4;
          ADD_FAILURE() << av_color_space_name(space) << " " << av_color_range_name(range) << ": Y " << (i & 255)
                        << " U " << ((i >> 8) & 255) << " V " << (i >> 16) << " byte " << x % 4 << " is "
                        << int{row[static_cast<std::size_t>(x)]} << ", swscale gives " << int{want[x]};
        }
      }
    }
  }
}

TEST(YuvToBgra, ConvertsRowsOfAnyLength) {
  // The vector loop's remainder: each pixel on its own gives the same.
  const YuvToBgra converter(AVCOL_SPC_BT709, AVCOL_RANGE_MPEG);
  // With eight 32-bit pixels to a 256-bit vector, 1 and 7 don't fill one, while 33 and 641 leave
  // one pixel over.
  for (const int width : {1, 7, 33, 641}) {
    std::vector<std::uint8_t> y(static_cast<std::size_t>(width)), u(y), v(y);
    for (int x = 0; x < width; ++x) {
      y[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(x * 37);
      u[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(x * 11 + 5);
      v[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(255 - x * 3);
    }
    // One spare pixel at the end: a pixel written too many would put its alpha, 255, over the last
    // 0xAB.
    std::vector<std::uint8_t> whole(static_cast<std::size_t>(width) * 4 + 4, 0xAB);
    converter.convertRow(y.data(), u.data(), v.data(), whole.data(), width);
    EXPECT_EQ(whole.back(), 0xAB) << "wrote past the row";
    for (int x = 0; x < width; ++x) {
      std::uint8_t one[4];
      converter.convertRow(&y[static_cast<std::size_t>(x)], &u[static_cast<std::size_t>(x)],
                           &v[static_cast<std::size_t>(x)], one, 1);
      ASSERT_EQ(0, std::memcmp(one, &whole[static_cast<std::size_t>(x) * 4], 4)) << width << " at " << x;
    }
  }
}

}  // namespace
}  // namespace corvelo
