/*
 * Tests icon export in two ways. A fake encoder records what it is asked for, which checks the
 * sizes, fit, time, failures and cancellation without drawing anything. The later tests export
 * real PNG and MP4 sources, then decode the largest entry and let the identify tool list the file.
 * Helpers build the settings and sample two pixels that tell bands from picture.
 */
#include "engine/icon/icon_export.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/archive/little_endian.hpp"
#include "engine/archive/test_command.hpp"
#include "engine/failure.hpp"
#include "engine/icon/largest_icon_image.hpp"
#include "engine/image_codecs/image_encoding.hpp"
#include "engine/image_codecs/picture_decoders.hpp"
#include "engine/image/test_pictures.hpp"
#include "engine/probe/test_media.hpp"
#include "engine/test_folder.hpp"
#include "engine/settings/test_sources.hpp"

namespace corvelo {
namespace {

using testing::ElementsAre;

struct Call {
  std::vector<double> iconSizes;
  std::string iconFit;
  double time;
  OutputFormat format;
};

// Records each request and answers a few bytes per size.
struct FakeEncoder {
  std::vector<Call> calls;
  std::function<void()> during;

  // The returned function refers to this object, so the encoder must outlive it.
  OutputPictureEncoder function() {
    return [this](const OutputSettings& settings, double time, const PictureEncoding& encoding, const CancelToken&) {
      calls.push_back({settings.iconSizes.value_or(std::vector<double>{}), settings.iconFit.value_or(""), time,
                       encoding.format});
      // Runs in the middle of the request, after it is recorded; a test uses it to cancel during
      // drawing.
      if (during) during();
      // One byte per 8 pixels of size makes each answer's length tell which size it belongs to: 16
      // gives 2 bytes, 256 gives 32.
      return Bytes(static_cast<std::size_t>(settings.iconSizes->front()) / 8, 0xAB);
    };
  }
};

std::string failureOf(const SourceFacts& item, const OutputSettings& settings) {
  FakeEncoder encoder;
  try {
    exportIconWith(item, settings, encoder.function(), CancelToken());
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "(no failure)";
}

TEST(IconExport, DrawsEverySizeAtTheChosenFrame) {
  SourceFacts item = test::videoSource(1920, 1080);
  item.frameRate = 24;
  OutputSettings settings;
  settings.format = OutputFormat::ico;
  settings.iconFit = "cover";
  settings.framePosition = "number";
  // Frame 48 at 24 frames per second is the 2.0 s expected below.
  settings.frameNumber = 48;
  FakeEncoder encoder;
  const ExportedFile file = exportIconWith(item, settings, encoder.function(), CancelToken());

  // No sizes were chosen, so the default four are expected.
  ASSERT_EQ(encoder.calls.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_THAT(encoder.calls[i].iconSizes, ElementsAre(std::vector<double>{16, 32, 48, 256}[i]));
    EXPECT_EQ(encoder.calls[i].iconFit, "cover");
    EXPECT_EQ(encoder.calls[i].time, 2.0);
    EXPECT_EQ(encoder.calls[i].format, OutputFormat::png);
  }
  EXPECT_EQ(file.mimeType, "image/vnd.microsoft.icon");
  const Bytes& icon = file.bytes;
  EXPECT_EQ(readU16(icon.data() + 4), 4);
  // Byte 54 is the width byte of the fourth directory entry.
  EXPECT_EQ(icon[6 + 16 * 3], 0) << "256 is written as 0";
  // The first picture starts after the header and four entries: 6 + 4 × 16 = 70.
  EXPECT_EQ(readU32(icon.data() + 6 + 12), 70u);
  EXPECT_EQ(icon.size(), 70u + 2 + 4 + 6 + 32);
}

TEST(IconExport, StillImagesUseTimeZero) {
  SourceFacts item = test::stillImage(300, 200);
  // Neither this cursor nor the frame time below may matter for a still image.
  item.cursor = 3;
  OutputSettings settings;
  settings.format = OutputFormat::ico;
  settings.framePosition = "time";
  settings.frameTime = 5;
  // Unsorted and with a duplicate: two requests are expected, 16 before 256.
  settings.iconSizes = std::vector<double>{256, 16, 16};
  FakeEncoder encoder;
  exportIconWith(item, settings, encoder.function(), CancelToken());
  ASSERT_EQ(encoder.calls.size(), 2u);
  EXPECT_THAT(encoder.calls[0].iconSizes, ElementsAre(16));
  EXPECT_THAT(encoder.calls[1].iconSizes, ElementsAre(256));
  EXPECT_EQ(encoder.calls[0].time, 0);
}

TEST(IconExport, FrameAndSizeFailuresPassThrough) {
  SourceFacts ended = test::videoSource(640, 360);
  ended.cursor = ended.duration;
  OutputSettings settings;
  settings.format = OutputFormat::ico;
  EXPECT_EQ(failureOf(ended, settings), "Choose a frame time within the source video.");
  // 20 lies within the range the message names and is still refused.
  settings.iconSizes = std::vector<double>{16, 20};
  EXPECT_EQ(failureOf(test::stillImage(64, 64), settings), "Choose icon sizes from 16–256 pixels.");
}

TEST(IconExport, CancelledWhileDrawingGivesNoFile) {
  CancelToken cancel;
  FakeEncoder encoder;
  // The fake ignores the token and keeps answering, so the exception comes from the check after
  // packing.
  encoder.during = [&] { cancel.cancel(); };
  OutputSettings settings;
  settings.format = OutputFormat::ico;
  EXPECT_THROW(exportIconWith(test::stillImage(64, 64), settings, encoder.function(), cancel), Cancelled);
}

using test::kRed;
using test::kBlack;
using test::kClear;

OutputSettings iconSettings(const char* fit, std::vector<double> sizes) {
  OutputSettings settings;
  settings.format = OutputFormat::ico;
  settings.iconFit = fit;
  settings.iconSizes = std::move(sizes);
  return settings;
}

// The top-centre and middle pixels of the largest entry.
std::pair<test::Rgba, test::Rgba> edgeAndMiddle(const Bytes& icon) {
  const Canvas largest = decodePicture(largestIconImage(icon));
  // Row 1 lies in the top band when a wide picture is contained: 64 × 32 in a 32-pixel square
  // becomes 32 × 16, with 8 rows above it.
  return {test::pixelAt(largest, largest.width() / 2, 1), test::pixelAt(largest, largest.width() / 2,
                                                                         largest.height() / 2)};
}

TEST(IconExport, StillImageKeepsTransparentBandsAndOtherToolsReadIt) {
  SourceFacts facts = test::stillImage(64, 32);
  const MediaFile file =
      test::mediaFile("wide.png", encodeImage(test::solidCanvas(64, 32, kRed), OutputFormat::png).bytes, "image/png");
  const ExportedFile icon = exportIcon({facts, file}, iconSettings("contain", {32, 16}), CancelToken());

  test::TestFolder folder;
  const std::string path = folder / "wide.ico";
  test::writeBytes(path, icon.bytes);
  // Sizes were given as 32, 16; the file lists them smallest first.
  EXPECT_EQ(test::commandOutput("identify -format '%m %wx%h %[channels] ' '" + path + "'"),
            "PNG 16x16 srgba PNG 32x32 srgba ");
  const auto [edge, middle] = edgeAndMiddle(icon.bytes);
  EXPECT_EQ(edge, kClear);
  EXPECT_EQ(middle, kRed);
}

TEST(IconExport, VideoFrameGetsBlackBandsOrIsCroppedByIconFit) {
  test::TestFolder folder;
  SourceFacts facts = test::videoSource(64, 32, "MP4", false);
  facts.duration = 1;
  const MediaFile file = test::mediaFile(
      "wide.mp4",
      test::makeMedia(folder, "wide.mp4", "-f lavfi -i color=c=red:s=64x32:d=1:r=10 -c:v libx264 -pix_fmt yuv420p"),
      "video/mp4");
  ASSERT_FALSE(file.bytes->empty());

  const auto [containEdge, containMiddle] =
      edgeAndMiddle(exportIcon({facts, file}, iconSettings("contain", {16, 48}), CancelToken()).bytes);
  EXPECT_EQ(containEdge, kBlack);
  // Video compression shifts colours slightly, hence the tolerance of 8.
  EXPECT_TRUE(test::near(containMiddle, kRed, 8)) << containMiddle;

  const Bytes cover = exportIcon({facts, file}, iconSettings("cover", {48}), CancelToken()).bytes;
  const auto [coverEdge, coverMiddle] = edgeAndMiddle(cover);
  // Covering scales the frame to 96 × 48 and crops its width, so the top shows red instead of a
  // band.
  EXPECT_TRUE(test::near(coverEdge, kRed, 8)) << coverEdge;
  // Opaque all over, and still a 32-bit entry.
  const std::string path = folder / "cover.ico";
  test::writeBytes(path, cover);
  EXPECT_EQ(test::commandOutput("identify -format '%[channels] ' '" + path + "'"), "srgba ");
}

}  // namespace
}  // namespace corvelo
