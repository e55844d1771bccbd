#include "engine/image_codecs/still_image_decode.hpp"

#include <filesystem>

#include <gtest/gtest.h>
#include <webp/encode.h>

#include "engine/failure.hpp"
#include "engine/image_codecs/image_inspection.hpp"
#include "engine/image_codecs/still_image_type.hpp"
#include "engine/image_codecs/test_files.hpp"
#include "engine/image/test_pictures.hpp"
#include "engine/outside_samples.hpp"

namespace corvelo {
namespace {

using test::makeHeic;
using test::makeMedia;
using test::mediaFile;
using test::near;
using test::pixelAt;
using test::pngHeaderOnly;
using test::Rgba;
using test::withOrientation;

using test::kRed;
using test::kBlue;

// Checks a picture that is red on one side and blue on the other: `redAt`
// and `blueAt` are pixel positions well inside each half.
void expectRedAndBlue(const Canvas& picture, std::pair<int, int> redAt, std::pair<int, int> blueAt, int tolerance) {
  const Rgba red = pixelAt(picture, redAt.first, redAt.second);
  const Rgba blue = pixelAt(picture, blueAt.first, blueAt.second);
  EXPECT_TRUE(near(red, kRed, tolerance)) << red;
  EXPECT_TRUE(near(blue, kBlue, tolerance)) << blue;
}

class StillImageDecode : public testing::Test {
 protected:
  test::TestFolder folder;
};

TEST_F(StillImageDecode, DecodesEachFormatWithItsAlpha) {
  const Bytes png = makeMedia(folder, "halves.png", test::kHalvesSource);
  ASSERT_FALSE(png.empty());
  struct Made {
    const char* name;
    const char* mime;
    Bytes bytes;
    int tolerance;
  };
  std::vector<Made> files;
  files.push_back({"png", "image/png", png, 0});
  files.push_back({"webp_lossless", "image/webp",
                   makeMedia(folder, "halves.webp", std::string(test::kHalvesSource) + " -c:v libwebp -lossless 1"), 0});
  if (test::haveTool("cwebp") &&
      test::runTool("cwebp -q 90 -alpha_q 100 '" + folder / "halves.png" + "' -o '" + folder / "lossy.webp" + "'")) {
    files.push_back({"webp_lossy", "image/webp", test::readBytes(folder / "lossy.webp"), 40});
  }
  if (test::haveTool("avifenc") &&
      test::runTool("avifenc -s 10 --min 0 --max 0 '" + folder / "halves.png" + "' '" + folder / "halves.avif" + "'")) {
    files.push_back({"avif", "image/avif", test::readBytes(folder / "halves.avif"), 8});
  }
  for (const Made& made : files) {
    SCOPED_TRACE(made.name);
    ASSERT_FALSE(made.bytes.empty());
    const MediaFile file = mediaFile(std::string("halves.") + made.name, made.bytes, made.mime);
    const DecodedStillImage decoded = decodeStillImage(&file, file);
    EXPECT_FALSE(decoded.fromCodecWorker);
    ASSERT_EQ(decoded.picture.width(), 8);
    ASSERT_EQ(decoded.picture.height(), 4);
    EXPECT_TRUE(near(pixelAt(decoded.picture, 0, 0), kRed, made.tolerance)) << pixelAt(decoded.picture, 0, 0);
    EXPECT_EQ(pixelAt(decoded.picture, 7, 3).a, 0) << "the transparent half stays transparent";
  }
}

TEST_F(StillImageDecode, TurnsJpegsUprightByTheirExifOrientation) {
  // Stored 16 × 8, red on the left and blue on the right.
  const Bytes jpeg = makeMedia(folder, "halves.jpg", std::string(test::kOpaqueHalvesSource) + " -q:v 2");
  ASSERT_FALSE(jpeg.empty());
  struct Case {
    int orientation;
    int width, height;
    std::pair<int, int> red, blue;
  };
  for (const Case& c : std::vector<Case>{
           {1, 16, 8, {2, 4}, {13, 4}},   // as stored
           {2, 16, 8, {13, 4}, {2, 4}},   // mirrored
           {3, 16, 8, {13, 4}, {2, 4}},   // half a turn
           {6, 8, 16, {4, 2}, {4, 13}},   // a quarter turn clockwise: the left side goes to the top
           {8, 8, 16, {4, 13}, {4, 2}},   // anticlockwise: the left side goes to the bottom
       }) {
    SCOPED_TRACE("orientation " + std::to_string(c.orientation));
    const MediaFile file = mediaFile("photo.jpg", withOrientation(jpeg, c.orientation), "image/jpeg");
    const Canvas picture = loadImage(file);
    ASSERT_EQ(picture.width(), c.width);
    ASSERT_EQ(picture.height(), c.height);
    expectRedAndBlue(picture, c.red, c.blue, 40);
  }
}

TEST_F(StillImageDecode, TurnsAvifUprightByItsRotationProperty) {
  if (!test::haveTool("avifenc")) GTEST_SKIP() << "avifenc is not installed";
  ASSERT_FALSE(makeMedia(folder, "halves.png", test::kOpaqueHalvesSource).empty());
  ASSERT_TRUE(test::runTool("avifenc -s 10 --min 0 --max 0 --irot 1 '" + folder / "halves.png" + "' '" +
                            folder / "turned.avif" + "'"));
  const Canvas picture = loadImage(mediaFile("turned.avif", test::readBytes(folder / "turned.avif"), "image/avif"));
  ASSERT_EQ(picture.width(), 8);
  ASSERT_EQ(picture.height(), 16);
  expectRedAndBlue(picture, {4, 13}, {4, 2}, 12);  // a quarter turn anticlockwise
}

// The clean aperture (clap) is a crop the picture is shown with: libavif
// converts it to a rectangle, libheif rounds one libavif calls invalid.
TEST_F(StillImageDecode, CutsAvifToItsCleanApertureBeforeTurningIt) {
  if (!test::haveTool("avifenc")) GTEST_SKIP() << "avifenc is not installed";
  ASSERT_FALSE(makeMedia(folder, "halves.png", test::kOpaqueHalvesSource).empty());
  auto encode = [&](const std::string& options, const std::string& name) {
    EXPECT_TRUE(test::runTool("avifenc -s 10 --min 0 --max 0 --yuv 444 " + options + " '" + folder / "halves.png" +
                              "' '" + folder / name + "'"));
    return test::readBytes(folder / name);
  };
  // The crop's fields: width, height, horizontal and vertical offset of its
  // centre, each a numerator and a denominator.
  auto withClapField = [](Bytes bytes, int field, std::int32_t value) {
    const std::string text(bytes.begin(), bytes.end());
    const std::size_t at = text.find("clap") + 4 + static_cast<std::size_t>(field) * 4;
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    return bytes;
  };
  const Bytes cropped = encode("--crop 4,2,8,4", "cropped.avif");
  struct Case {
    const char* name;
    Bytes bytes;
    int width, height;
    std::pair<int, int> red, blue;
  };
  const Case cases[] = {
      {"a crop of the middle", cropped, 8, 4, {1, 2}, {6, 2}},
      {"cropped, then turned a quarter", encode("--crop 4,2,8,4 --irot 1", "turned.avif"), 4, 8, {2, 6}, {2, 1}},
      // Off the pixel grid by half a pixel: libheif rounds it, as other viewers do.
      {"a fractional offset", withClapField(withClapField(cropped, 4, -1), 5, 2), 8, 4, {1, 2}, {6, 2}},
      // Wider than the picture: no viewer agrees on it, so it is ignored, as libavif ignores it.
      {"a crop wider than the picture", withClapField(cropped, 0, 100), 16, 8, {2, 4}, {13, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MediaFile file = mediaFile("crop.avif", c.bytes, "image/avif");
    const FrameSize size = readStillImageSize(file);
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
    const Canvas picture = loadImage(file);
    ASSERT_EQ(picture.width(), c.width);
    ASSERT_EQ(picture.height(), c.height);
    expectRedAndBlue(picture, c.red, c.blue, 12);
  }
}

// A lossless WebP whose header says it has no alpha shows opaque, as
// libwebp's colour output does, even where its pixels carry alpha zero (as
// a palette index past the palette does).
TEST_F(StillImageDecode, WebpWithoutAlphaInItsHeaderIsOpaque) {
  const std::uint8_t rgba[] = {255, 0, 0, 255, 0, 255, 0, 0};  // red, then transparent green
  std::uint8_t* encoded = nullptr;
  const std::size_t size = WebPEncodeLosslessRGBA(rgba, 2, 1, 8, &encoded);
  ASSERT_GT(size, 25u);
  Bytes withAlpha(encoded, encoded + size);
  WebPFree(encoded);
  // The simple lossless layout: "RIFF", size, "WEBP", "VP8L", size, 0x2F,
  // then 14 + 14 bits of size and the alpha bit.
  ASSERT_EQ(std::string(withAlpha.begin() + 12, withAlpha.begin() + 16), "VP8L");
  Bytes saysOpaque = withAlpha;
  saysOpaque[24] &= static_cast<std::uint8_t>(~0x10);
  const Canvas kept = loadImage(mediaFile("a.webp", withAlpha, "image/webp"));
  EXPECT_EQ(pixelAt(kept, 1, 0).a, 0);
  const Canvas opaque = loadImage(mediaFile("b.webp", saysOpaque, "image/webp"));
  EXPECT_EQ(pixelAt(opaque, 0, 0), kRed);
  // The encoder keeps no colour under full transparency: black, opaque.
  EXPECT_EQ(pixelAt(opaque, 1, 0), (Rgba{0, 0, 0, 255}));
}

TEST_F(StillImageDecode, DecodesHeicAndNamesTheHeicFailure) {
  const Bytes heic = makeHeic();
  if (heic.empty()) GTEST_SKIP() << "this libheif cannot encode HEVC";
  const MediaFile file = mediaFile("photo.heic", heic, "image/heic");
  const Canvas picture = loadImage(file);
  ASSERT_EQ(picture.width(), 16);
  ASSERT_EQ(picture.height(), 8);
  expectRedAndBlue(picture, {2, 4}, {13, 4}, 40);

  // A web view cannot show HEIC: its preview is a PNG of the decoded picture,
  // and decoding that preview again gives the same picture.
  const ImageFacts facts = inspectImage(file);
  EXPECT_EQ(facts.preview.mimeType, "image/png");
  expectRedAndBlue(loadImage(facts.preview), {2, 4}, {13, 4}, 40);

  Bytes broken(heic.begin(), heic.begin() + 40);
  try {
    loadImage(mediaFile("broken.heic", broken, "image/heic"));
    FAIL() << "a broken HEIC decoded";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(),
                 "This browser cannot decode this HEIC photo. Try current Safari on iPhone or Mac, or use a JPEG copy.");
  }
}

TEST_F(StillImageDecode, RefusesOversizePhotosFromTheirHeaderAndNamesTheSize) {
  try {
    inspectImage(mediaFile("wide.png", pngHeaderOnly(20000, 3000), "image/png"));
    FAIL() << "accepted";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(),
                 "This image is 20000 \u00d7 3000 pixels. Choose a photo up to 64 megapixels and 16,384 pixels per side.");
  }
}

TEST_F(StillImageDecode, FallsBackToTheCodecWorkerOnlyForTypedWebpAndAvifFiles) {
  // A WebP header claiming 5000 × 5000 with no image data: the in-process
  // decoder fails, the codec worker refuses the size.
  const Bytes header{'R', 'I', 'F', 'F', 26, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L', 14, 0, 0, 0,
                     0x2f, 0x87, 0xd3, 0xe1, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const MediaFile typed = mediaFile("big.webp", header, "image/webp");
  try {
    decodeStillImage(&typed, typed);
    FAIL() << "decoded";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "Image decode failed or exceeds 24 megapixels.");
  }
  // Without a file (a plain reference) the in-process failure passes on.
  try {
    decodeStillImage(nullptr, typed);
    FAIL() << "decoded";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "The source image could not be decoded.");
  }
}

TEST_F(StillImageDecode, InspectionGivesSizeThumbnailAndTheFileAsPreview) {
  const Bytes jpeg = makeMedia(folder, "wide.jpg", "-f lavfi -i color=c=gray:s=400x100 -frames:v 1");
  ASSERT_FALSE(jpeg.empty());
  const MediaFile file = mediaFile("wide.jpg", jpeg, "image/jpeg");
  const ImageFacts facts = inspectImage(file);
  EXPECT_EQ(facts.width, 400);
  EXPECT_EQ(facts.height, 100);
  EXPECT_EQ(facts.preview.bytes, file.bytes) << "the preview is the file itself, not a copy";
  test::writeBytes(folder / "thumb.png", facts.thumbnail);
  const auto probed = test::ffprobe(folder / "thumb.png", "stream=codec_name,width,height");
  EXPECT_EQ(probed["streams"][0]["codec_name"], "png");
  EXPECT_EQ(probed["streams"][0]["width"], 160);
  EXPECT_EQ(probed["streams"][0]["height"], 40);

  // A small picture is never enlarged.
  const ImageFacts small = inspectImage(mediaFile("tiny.png", makeMedia(folder, "tiny.png", test::kHalvesSource)));
  test::writeBytes(folder / "tiny_thumb.png", small.thumbnail);
  EXPECT_EQ(test::ffprobe(folder / "tiny_thumb.png", "stream=width")["streams"][0]["width"], 8);
}

// Files made by other people's tools that bend the container rules: each
// stands for a class of real files other decoders open.
TEST(OutsideStillImages, DecodeUprightWithTheirSizeAndAlpha) {
  const std::filesystem::path folder = test::kOutsideSamples;
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no outside samples beside this checkout";
  struct Case {
    const char* file;
    const char* type;
    int width, height;
  };
  const Case cases[] = {
      {"avif-alpha-two-ipma.avif", "avif", 128, 128},     // alpha properties in two ipma boxes
      {"avif-odd-crop-offset.avif", "avif", 385, 330},    // fractional clean-aperture offset, cropped
      {"avif-no-pixi.avif", "avif", 800, 533},            // no pixi property
      {"heic-brands-mif1-heic-hevc.heic", "heic", 1280, 854},  // a still photo that also lists hevc
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes bytes = test::readBytes(folder / c.file);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(detectStillImageType(bytes), c.type);
    const Canvas picture = loadImage(mediaFile(c.file, bytes, std::string("image/") + c.type));
    EXPECT_EQ(picture.width(), c.width);
    EXPECT_EQ(picture.height(), c.height);
    if (std::string(c.file) == "avif-alpha-two-ipma.avif") {
      EXPECT_EQ(pixelAt(picture, 0, 0).a, 0) << "the corner is transparent";
      EXPECT_EQ(pixelAt(picture, 64, 64).a, 255) << "the flower is opaque";
    }
    if (std::string(c.type) == "heic") {
      // Upright: sky at the top right, the river below it.
      const Rgba sky = pixelAt(picture, c.width - 200, 40);
      EXPECT_GT(sky.b, sky.r) << sky;
    }
  }
}

}  // namespace
}  // namespace corvelo
