#include "engine/image/still_image_decode.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include <libheif/heif.h>
#include <zlib.h>

#include "engine/failure.hpp"
#include "engine/image/image_inspection.hpp"
#include "engine/image/still_image_type.hpp"
#include "engine/image/test_files.hpp"
#include "engine/image/test_pictures.hpp"

namespace corvelo {
namespace {

using test::makeMedia;
using test::mediaFile;
using test::near;
using test::pixelAt;
using test::Rgba;

const Rgba kRed{255, 0, 0, 255};
const Rgba kBlue{0, 0, 255, 255};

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

// A JPEG APP1 segment carrying only an EXIF orientation.
Bytes withOrientation(const Bytes& jpeg, int orientation) {
  const Bytes exif{'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,  // TIFF header, IFD0 at 8
                   0, 1,                                                   // one entry
                   0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, static_cast<std::uint8_t>(orientation), 0, 0,
                   0, 0, 0, 0};  // no next IFD
  const auto length = static_cast<std::uint16_t>(exif.size() + 2);
  Bytes out{0xFF, 0xD8, 0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  out.insert(out.end(), exif.begin(), exif.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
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

// Encodes an opaque 16 × 8 picture, red left and blue right, as HEIC with
// libheif's own HEVC encoder; empty when this libheif has none.
Bytes makeHeic() {
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_image* image = nullptr;
  Bytes out;
  if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok &&
      heif_image_create(16, 8, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code == heif_error_Ok &&
      heif_image_add_plane(image, heif_channel_interleaved, 16, 8, 8).code == heif_error_Ok) {
    int stride = 0;
    std::uint8_t* rgb = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 16; ++x) {
        std::uint8_t* p = rgb + y * stride + x * 3;
        p[0] = x < 8 ? 255 : 0;
        p[1] = 0;
        p[2] = x < 8 ? 0 : 255;
      }
    }
    heif_encoder_set_lossy_quality(encoder, 95);
    heif_writer writer{};
    writer.writer_api_version = 1;
    writer.write = [](heif_context*, const void* data, size_t size, void* userdata) {
      auto* bytes = static_cast<Bytes*>(userdata);
      bytes->insert(bytes->end(), static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
      return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
    };
    if (heif_context_encode_image(context, image, encoder, nullptr, nullptr).code == heif_error_Ok) {
      heif_context_write(context, &writer, &out);
    }
  }
  if (image) heif_image_release(image);
  if (encoder) heif_encoder_release(encoder);
  heif_context_free(context);
  return out;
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

// A PNG that is only a signature and a header: enough to know its size.
Bytes pngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (std::uint32_t v : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(v >> shift));
  }
  png.insert(png.end(), {8, 6, 0, 0, 0});
  const auto crc = crc32(0, png.data() + 12, 17);
  for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(crc >> shift));
  return png;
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
  const std::filesystem::path folder = CORVELO_OUTSIDE_SAMPLES;
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no outside samples beside this checkout";
  struct Case {
    const char* file;
    const char* type;
    int width, height;
  };
  const Case cases[] = {
      {"avif-alpha-two-ipma.avif", "avif", 128, 128},     // alpha properties in two ipma boxes
      {"avif-odd-crop-offset.avif", "avif", 722, 1024},   // fractional clean-aperture offset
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
