/*
 * Encodes small canvases of known colours and checks the files by reading them back, with ffprobe
 * for codec and size and with the engine's own decoder for pixels. Lossy formats are compared
 * within a tolerance, and PNG and lossless WebP exactly. Other tests look into the encoded bytes,
 * compare the two encodeImage overloads, and try a canvas beyond the web codecs' pixel limit. The
 * last one checks the AVIF settings as plain values, without encoding.
 */
#include "engine/image_codecs/image_encoding.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "engine/failure.hpp"
#include "engine/image_codecs/avif_codec.hpp"
#include "engine/image_codecs/picture_encoders.hpp"
#include "engine/image_codecs/still_image_decode.hpp"
#include "engine/image_codecs/test_files.hpp"
#include "engine/image/test_pictures.hpp"

namespace corvelo {
namespace {

using test::near;
using test::pixelAt;
using test::Rgba;

// Searches the raw bytes, so it finds a chunk name wherever it sits in the file.
bool containsText(const Bytes& bytes, const std::string& text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// GoogleTest builds a new fixture for each test, so files written to the folder by one test are
// not seen by another.
class ImageEncoding : public testing::Test {
 protected:
  test::TestFolder folder;
  // Left half opaque red, right half half-transparent green.
  const Canvas picture = test::halvesCanvas(8, 4, {255, 0, 0, 255}, {0, 255, 0, 128});

  // The encoded file as ffprobe and our own decoder see it.
  Canvas decodeBack(const EncodedImage& encoded, const std::string& name, const std::string& codec) {
    // The file goes to disk for ffprobe, while the decoder gets the same bytes from memory. The
    // size is fixed at 8 × 4, so only pictures of that size can go through here.
    test::writeBytes(folder / name, encoded.bytes);
    const auto probed = test::ffprobe(folder / name, "stream=codec_name,width,height");
    EXPECT_EQ(probed["streams"][0]["codec_name"], codec);
    EXPECT_EQ(probed["streams"][0]["width"], 8);
    EXPECT_EQ(probed["streams"][0]["height"], 4);
    const MediaFile file = test::mediaFile(name, encoded.bytes);
    return std::move(decodeStillImage(nullptr, file).picture);
  }
};

TEST_F(ImageEncoding, RoundTripsKeepSizeAndAlphaExceptJpegWhichSitsOnWhite) {
  struct Case {
    OutputFormat format;
    const char* name;
    const char* mime;
    const char* codec;
    int tolerance;
  };
  // The default quality of 0.9 applies, which is 90 for WebP and AVIF. Both are lossy at that
  // setting, hence the tolerance of 40 against 1 for PNG.
  for (const Case& c : std::vector<Case>{{OutputFormat::png, "out.png", "image/png", "png", 1},
                                         {OutputFormat::webp, "out.webp", "image/webp", "webp", 40},
                                         {OutputFormat::avif, "out.avif", "image/avif", "av1", 40}}) {
    SCOPED_TRACE(c.name);
    const EncodedImage encoded = encodeImage(picture, c.format);
    EXPECT_EQ(encoded.mimeType, c.mime);
    const Canvas back = decodeBack(encoded, c.name, c.codec);
    // The sampled pixels, x = 1 and x = 6, lie on either side of the colour edge at x = 4 and not
    // next to it, where lossy coding blends the halves.
    EXPECT_TRUE(near(pixelAt(back, 1, 1), Rgba{255, 0, 0, 255}, c.tolerance)) << pixelAt(back, 1, 1);
    EXPECT_NEAR(pixelAt(back, 6, 2).a, 128, 2) << "alpha is kept";
  }

  const EncodedImage jpeg = encodeImage(picture, OutputFormat::jpg, 0.9);
  EXPECT_EQ(jpeg.mimeType, "image/jpeg");
  const Canvas back = decodeBack(jpeg, "out.jpg", "mjpeg");
  // JPEG has no alpha channel, so the decoded pixel is opaque. Alpha 128 of 255 over white leaves
  // 255 × 127 ÷ 255 = 127 in red and blue, and green stays 255.
  EXPECT_EQ(pixelAt(back, 6, 2).a, 255);
  EXPECT_TRUE(near(pixelAt(back, 6, 2), Rgba{127, 255, 127, 255}, 24)) << "green half over white: " << pixelAt(back, 6, 2);
}

// PNG's colour type (byte 25): 2 for RGB, 6 for RGBA.
TEST_F(ImageEncoding, PngCarriesAlphaOnlyWhenSomePixelNeedsIt) {
  const Canvas opaque = test::solidCanvas(8, 4, {10, 200, 30, 255});
  // Byte 25 follows the 8-byte signature, the 8 bytes of chunk length and type, the 8 bytes of
  // width and height, and the bit depth.
  EXPECT_EQ(encodeImage(opaque, OutputFormat::png).bytes[25], 2);
  EXPECT_EQ(encodeImage(picture, OutputFormat::png).bytes[25], 6);
  // With PngAlpha::always the alpha channel is written even though every pixel is opaque.
  EXPECT_EQ(encodePng(opaque, PngEffort::normal, PngAlpha::always)[25], 6);
  const Canvas back = decodeBack(encodeImage(opaque, OutputFormat::png), "opaque.png", "png");
  EXPECT_EQ(pixelAt(back, 5, 2), (Rgba{10, 200, 30, 255}));
}

// Photo-like grain and flat drawing want different deflate settings; whichever
// is chosen, every pixel comes back, and neither kind ends up as large as the
// other kind's choice would make it. The large pictures are chosen from a
// sample of rows, the small ones from the whole.
TEST_F(ImageEncoding, PngKeepsEveryPixelOfGrainAndFlatColourAndStaysSmall) {
  struct Case {
    const char* name;
    int width, height;
    bool grain;
  };
  for (const Case& c : std::vector<Case>{{"large grain", 1400, 1000, true},
                                         {"small grain", 600, 400, true},
                                         {"large flat", 1400, 1000, false},
                                         {"small flat", 600, 400, false}}) {
    SCOPED_TRACE(c.name);
    Bytes rgba(static_cast<std::size_t>(c.width) * c.height * 4);
    // A fixed seed gives the same grain on every run, so the size comparisons below are
    // repeatable. The arithmetic wraps at 32 bits, which is defined for unsigned values.
    std::uint32_t seed = 12345;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * c.width + x) * 4;
        // Grain rides on a slow diagonal ramp from 28 to at most 227. Flat drawing is a
        // checkerboard of 100 × 80 blocks with a base of 20 or 220.
        const int base = c.grain ? (x + y) / 12 % 200 + 28 : (x / 100 + y / 80) % 2 * 200 + 20;
        const int colour[3] = {base, base / 2 + 40, 255 - base};
        for (int channel = 0; channel < 3; ++channel) {
          seed = seed * 1664525 + 1013904223;
          // The top four bits give 0 to 15, so the noise runs from −8 to 7. With grain the channel
          // values stay between 20 and 234, and the cast to a byte never wraps.
          const int noise = c.grain ? static_cast<int>(seed >> 28) - 8 : 0;
          p[channel] = static_cast<std::uint8_t>(colour[channel] + noise);
        }
        p[3] = 255;
      }
    }
    Canvas canvas(c.width, c.height);
    canvas.writeRgba(rgba);
    const Bytes png = encodePng(canvas);
    const Canvas back = decodeStillImage(nullptr, test::mediaFile("back.png", png)).picture;
    ASSERT_EQ(back.width(), c.width);
    Bytes row(static_cast<std::size_t>(c.width) * 4);
    for (int y = 0; y < c.height; ++y) {
      back.readRgbaRow(y, row.data());
      // An ASSERT ends the test at the first differing row instead of reporting a failure for each
      // of up to 1000 rows.
      ASSERT_TRUE(std::equal(row.begin(), row.end(), rgba.begin() + static_cast<std::ptrdiff_t>(y * row.size())))
          << "row " << y;
    }
    if (c.grain) {
      // For grain, the normal choice must beat the fast settings on the same canvas.
      EXPECT_LT(png.size(), encodePng(canvas, kFastPng).size());
    } else {
      // The bound is 1920 bytes for the small picture (960,000 ÷ 500) and 11,200 for the large
      // one.
      EXPECT_LT(png.size(), rgba.size() / 500) << "flat colour takes LZ77 matches";
    }
  }
}

TEST_F(ImageEncoding, WebpLosslessFlagChoosesTheBitstream) {
  const Canvas photo = test::solidCanvas(16, 16, {10, 200, 30, 255});
  // Both encodes use the same low quality, so the flag is the only difference between them.
  const EncodedImage lossless = encodeImage(photo, OutputFormat::webp, 0.1, true);
  const EncodedImage lossy = encodeImage(photo, OutputFormat::webp, 0.1, false);
  EXPECT_TRUE(containsText(lossless.bytes, "VP8L"));
  // The trailing space is part of the four-character chunk name. Without it the search would match
  // "VP8L" as well.
  EXPECT_TRUE(containsText(lossy.bytes, "VP8 "));
  const MediaFile file = test::mediaFile("lossless.webp", lossless.bytes);
  // Compared exactly, although the quality was 0.1: in lossless mode the colours must not change.
  EXPECT_EQ(pixelAt(decodeStillImage(nullptr, file).picture, 5, 5), (Rgba{10, 200, 30, 255}))
      << "lossless whatever the quality";

  // AVIF ignores the flag: the same file either way.
  EXPECT_EQ(encodeImage(photo, OutputFormat::avif, 0.5, true).bytes,
            encodeImage(photo, OutputFormat::avif, 0.5, false).bytes);
}

// A canvas handed over to the worker (its rows read in place when opaque)
// must give the file a straight copy of its pixels gives, alpha or not.
TEST_F(ImageEncoding, HandedOverCanvasEncodesLikeItsCopy) {
  struct Case {
    const char* name;
    Rgba left, right;
    OutputFormat format;
    bool lossless;
  };
  const Rgba grey{90, 140, 200, 255};
  const Rgba orange{250, 120, 20, 255};
  for (const Case& c : std::vector<Case>{{"opaque webp", grey, orange, OutputFormat::webp, false},
                                         {"opaque lossless webp", grey, orange, OutputFormat::webp, true},
                                         {"translucent webp", grey, {0, 255, 0, 128}, OutputFormat::webp, false},
                                         {"opaque avif", grey, orange, OutputFormat::avif, false},
                                         {"translucent avif", grey, {0, 255, 0, 128}, OutputFormat::avif, false}}) {
    SCOPED_TRACE(c.name);
    // Being const, this canvas can only take the copying overload, while std::move on `given`
    // selects the one that hands the canvas over. The two pictures are built separately from the
    // same colours because the second is used up.
    const Canvas kept = test::halvesCanvas(24, 16, c.left, c.right);
    const Bytes copied = encodeImage(kept, c.format, 0.75, c.lossless, CancelToken()).bytes;
    Canvas given = test::halvesCanvas(24, 16, c.left, c.right);
    const Bytes handed = encodeImage(std::move(given), c.format, 0.75, c.lossless, CancelToken()).bytes;
    EXPECT_FALSE(handed.empty());
    // Byte equality is stricter than equal pixels: quality, alpha handling and encoder settings
    // have to agree on both routes.
    EXPECT_EQ(handed, copied);
  }
  // Confirms that opaque() tells the two kinds of picture apart, since the cases above are meant
  // to cover both.
  EXPECT_TRUE(test::solidCanvas(3, 2, grey).opaque());
  EXPECT_FALSE(picture.opaque());
}

TEST_F(ImageEncoding, WebAndAvifRefuseMoreThanSixteenMegapixelsButPngTakesThem) {
  // 20 million pixels, over the limit of 16 million. Since it is const, it goes through the
  // overload that skips reading the pixels when the canvas is too large.
  const Canvas large(5000, 4000);
  for (OutputFormat format : {OutputFormat::webp, OutputFormat::avif}) {
    try {
      encodeImage(large, format);
      // Reached only when the encode does not throw, so a missing refusal is reported too.
      ADD_FAILURE() << "encoded";
    } catch (const Failure& failure) {
      EXPECT_STREQ(failure.what(), "Web image encoding is limited to 16 megapixels; resize the image first.");
    }
  }
  const EncodedImage png = encodeImage(large, OutputFormat::png);
  test::writeBytes(folder / "large.png", png.bytes);
  EXPECT_EQ(test::ffprobe(folder / "large.png", "stream=width")["streams"][0]["width"], 5000);
}

TEST(AvifEncoderSettings, MapQualityToQuantizersAndTuneAsLibavifOneDoes) {
  struct Case {
    int quality, quantizer;
  };
  // Integer division drops the remainder: 75 gives (25 × 63 + 50) ÷ 100 = 1625 ÷ 100 = 16.
  // Qualities 50 and 49 share quantiser 32, from 3200 and 3263.
  for (const Case& c : std::vector<Case>{{100, 0}, {99, 1}, {75, 16}, {50, 32}, {49, 32}, {1, 62}, {0, 63}}) {
    EXPECT_EQ(avifQuantizerForQuality(c.quality), c.quantizer) << c.quality;
  }
  const auto hasOption = [](const AvifEncoderSettings& settings, const std::string& key, const std::string& value) {
    // Key and value must both match, so false can mean either a missing key or a different value.
    return std::find(settings.codecOptions.begin(), settings.codecOptions.end(), std::pair{key, value}) !=
           settings.codecOptions.end();
  };
  const AvifEncoderSettings at75 = avifEncoderSettings(75);
  EXPECT_EQ(at75.minQuantizer, 0);
  EXPECT_EQ(at75.maxQuantizer, 63);
  EXPECT_TRUE(hasOption(at75, "color:cq-level", "16"));
  EXPECT_EQ(at75.maxQuantizerAlpha, 0) << "alpha at quality 100 is lossless";
  EXPECT_TRUE(hasOption(at75, "tune", "ssim"));
  EXPECT_TRUE(hasOption(at75, "sharpness", "0"));
  EXPECT_TRUE(hasOption(at75, "color:denoise-noise-level", "0"));
  // The tune option switches between 49 and 50 although their quantiser is the same, so it depends
  // on the quality itself.
  EXPECT_TRUE(hasOption(avifEncoderSettings(50), "tune", "ssim"));
  EXPECT_FALSE(hasOption(avifEncoderSettings(49), "tune", "ssim"));
  // Quality 100 maps to quantiser 0, which sets both colour bounds to 0 and adds no
  // "color:cq-level" option.
  const AvifEncoderSettings at100 = avifEncoderSettings(100);
  EXPECT_EQ(at100.maxQuantizer, 0) << "quantizer 0 asks libaom for lossless coding";
}

}  // namespace
}  // namespace corvelo
