/*
 * Runs the size-limit search on real encodes of two generated pictures, one opaque and one with
 * transparency. The fixture makes the files once for the whole suite, and each test probes the
 * bytes again to get its own item and settings. Expected sizes come from encoding the same picture
 * directly, not from fixed numbers, so they follow whatever encoder is in use.
 */
#include "assistant/size_limit.hpp"

#include <gtest/gtest.h>

#include "engine/failure.hpp"
#include "engine/image_codecs/image_encoding.hpp"
#include "engine/image/output_frame.hpp"
#include "engine/image_codecs/test_files.hpp"
#include "engine/probe/source_probe.hpp"
#include "engine/probe/test_media.hpp"
#include "engine/settings/default_settings.hpp"
#include "engine/settings/quality.hpp"

namespace corvelo {
namespace {

struct SizedStill {
  ConversionSource item;
  OutputSettings settings;
};

// The pictures are static because generating them is shared by all tests; the tests only read
// them.
class SizeLimit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<test::TestFolder>();
    photo_ = test::makeMedia(*folder_, "photo.png", "-f lavfi -i testsrc2=s=640x480 -frames:v 1");
    cutout_ = test::makeMedia(*folder_, "cutout.png", test::kHalvesSource);
  }
  static void TearDownTestSuite() { folder_.reset(); }

  // Facts and file come from the same probe, and the settings are the defaults for those facts, so
  // the item is consistent.
  static SizedStill stillOf(const Bytes& bytes, const std::string& name) {
    const ProbedSource probed = probeSource(test::mediaFile(name, bytes, "image/png"));
    return {{probed.facts, probed.file}, settingsForNewItem(probed.facts).settings};
  }

  // Builds the kind of plan interpretRequest would return for a size request. Leaving out the
  // patch leaves the choice of format to the search.
  static RequestPlan limit(double target, nlohmann::json patch = nlohmann::json::object()) {
    RequestPlan plan;
    plan.kind = PlanKind::settings;
    plan.target = target;
    plan.patch = std::move(patch);
    return plan;
  }

  static std::unique_ptr<test::TestFolder> folder_;
  static Bytes photo_, cutout_;
};

// Static members need a definition outside the class. The folder is held by pointer so that it can
// be created in the suite's set-up and released in its tear-down.
std::unique_ptr<test::TestFolder> SizeLimit::folder_;
Bytes SizeLimit::photo_, SizeLimit::cutout_;

TEST_F(SizeLimit, PicksJpegForOpaquePicturesAndWebpForTransparentOnes) {
  const SizedStill photo = stillOf(photo_, "photo.png");
  const SizeLimitTest opaque = fitSizeLimit(photo.item, photo.settings, limit(250000), CancelToken());
  EXPECT_EQ(opaque.patch["format"], "jpg");
  // 95 is the first step tried, so this also shows that the search stopped straight away.
  EXPECT_EQ(opaque.patch["quality"], 95) << "the highest step that fits";
  EXPECT_LT(opaque.bytes, 250000);
  EXPECT_EQ(opaque.width, 640);
  EXPECT_EQ(opaque.height, 480);

  const SizedStill cutout = stillOf(cutout_, "cutout.png");
  const SizeLimitTest transparent = fitSizeLimit(cutout.item, cutout.settings, limit(250000), CancelToken());
  EXPECT_EQ(transparent.patch["format"], "webp");
  EXPECT_EQ(transparent.format, OutputFormat::webp);
}

TEST_F(SizeLimit, TakesTheFirstQualityOfTheLadderThatFits) {
  const SizedStill photo = stillOf(photo_, "photo.png");
  OutputSettings trial = photo.settings;
  trial.format = OutputFormat::jpg;
  // The reference picture is drawn with the same settings the search will use, so both encode
  // identical pixels.
  const Canvas picture = renderOutputFrame(RenderItem{photo.item.facts, photo.item.file}, trial, 0);
  // Changes the shared trial settings on each call, which affects only the quality since the
  // picture is already drawn.
  const auto sizeAt = [&](double quality) {
    trial.quality = quality;
    return static_cast<double>(encodeImage(picture, OutputFormat::jpg, imageEncoderQuality(trial)).bytes.size());
  };
  const double at75 = sizeAt(75);
  const double at60 = sizeAt(60);
  // The limit below is one byte above the quality-60 size. Sizes are whole numbers, so a larger
  // quality-75 encode is at least that big and has to miss, because the comparison is strict.
  ASSERT_LT(at60, at75);
  // Just over the quality-60 encode: 95, 85 and 75 miss, 60 fits.
  const SizeLimitTest fitted = fitSizeLimit(photo.item, photo.settings, limit(at60 + 1, {{"format", "jpg"}}), CancelToken());
  // The patch has to name the quality that was accepted, or applying it would not reproduce the
  // measured file.
  EXPECT_EQ(fitted.patch["quality"], 60);
  EXPECT_EQ(fitted.bytes, at60);
  EXPECT_EQ(fitted.encodes, 4) << "95, 85, 75, 60";
  ASSERT_TRUE(fitted.encoded);
  EXPECT_EQ(static_cast<double>(fitted.encoded->size()), at60) << "the kept encode is the one measured";
  // Exactly the encode's size is not below it.
  EXPECT_EQ(fitSizeLimit(photo.item, photo.settings, limit(at60, {{"format", "jpg"}}), CancelToken()).patch["quality"], 45);
}

TEST_F(SizeLimit, RefusalsAndCancellation) {
  const SizedStill photo = stillOf(photo_, "photo.png");
  struct Case {
    RequestPlan plan;
    const char* message;
  };
  // The rows follow the order of the checks: a limit under 1 fails before anything is drawn, mp4
  // fails once the patch is applied, and the last two fail after encoding. With 10 bytes as the
  // limit, a JPEG misses at every step of the ladder.
  const Case cases[] = {
      {limit(0.5), "Enter a positive size limit."},
      {limit(1000, {{"format", "mp4"}}), "Choose JPEG, PNG, WebP, or AVIF for this draft."},
      // A PNG is tried once at its quality; too big is a miss.
      {limit(1000, {{"format", "png"}}), "The test encodes missed the limit. Try a smaller width or a different format."},
      {limit(10, {{"format", "jpg"}}), "The test encodes missed the limit. Try a smaller width or a different format."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      fitSizeLimit(photo.item, photo.settings, c.plan, CancelToken());
      // Without this line a call that returned normally would let the row pass unnoticed.
      ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
      EXPECT_STREQ(failure.what(), c.message);
    }
  }
  CancelToken cancel;
  // The token is cancelled before the call, so the first checkpoint throws ahead of any encode.
  // The same limit succeeds in the first test, which leaves cancellation as the only cause.
  cancel.cancel();
  EXPECT_THROW(fitSizeLimit(photo.item, photo.settings, limit(250000), cancel), Cancelled);
}

}  // namespace
}  // namespace corvelo
