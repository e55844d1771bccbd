/*
 * Finds export settings whose encoded picture fits a byte limit, by really encoding it. The plan's
 * patch is completed with a format if needed and applied to a copy of the settings, the picture is
 * drawn from that copy, and the loop then varies only the quality. The result carries the patch to
 * apply together with the accepted bytes.
 */
#include "assistant/size_limit.hpp"

#include <array>

#include "engine/dispatch/convert_item.hpp"
#include "engine/failure.hpp"
#include "engine/image_codecs/image_encoding.hpp"
#include "engine/image/output_frame.hpp"
#include "engine/image/source_frame.hpp"
#include "engine/settings/quality.hpp"
#include "engine/settings/settings_change.hpp"
#include "engine/settings/settings_json.hpp"

namespace corvelo {
namespace {

constexpr std::array<double, 7> kQualityLadder{95, 85, 75, 60, 45, 25, 1};

bool hasTransparency(const Canvas& picture) {
  // Cairo's ARGB32 rows hold each pixel's alpha in its fourth byte.
  for (int y = 0; y < picture.height(); ++y) {
    const std::uint8_t* row = picture.row(y);
    for (int x = 0; x < picture.width(); ++x) {
      if (row[x * 4 + 3] != 255) return true;
    }
  }
  return false;
}

bool isPictureFormat(OutputFormat format) {
  return format == OutputFormat::jpg || format == OutputFormat::png || format == OutputFormat::webp ||
         format == OutputFormat::avif;
}

}  // namespace

SizeLimitTest fitSizeLimit(const ConversionSource& item, const OutputSettings& settings, const RequestPlan& plan,
                           const CancelToken& cancel) {
  // Written as a negated comparison so that NaN is refused along with 0 and 0.5.
  if (plan.target && !(*plan.target >= 1)) throw Failure("Enter a positive size limit.");
  const RenderItem render{item.facts, item.file};
  nlohmann::json patch = plan.patch;
  if (!patch.contains("format") && plan.target) {
    // JPEG cannot store transparency, so a picture with any see-through pixel goes to WebP.
    patch["format"] = hasTransparency(renderSourceFrame(render, 0)) ? "webp" : "jpg";
  }
  OutputSettings trial = applySettingsChange(item.facts, settings, settingsChangeFromJson(patch));
  const OutputFormat format = trial.format;
  // Tested after the patch is applied, since the format may come from the existing settings
  // instead of the plan.
  if (!isPictureFormat(format)) throw Failure("Choose JPEG, PNG, WebP, or AVIF for this draft.");
  const Canvas picture = renderOutputFrame(render, trial, 0);

  const bool lossless = trial.webpLossless.value_or(false);
  // The lossless flag matters only for WebP; a JPEG stays lossy even when the flag is set. Where
  // quality is no lever, a single encode decides.
  const bool lossy = format != OutputFormat::png && !(format == OutputFormat::webp && lossless);
  std::vector<double> qualities;
  if (plan.target && lossy) {
    qualities.assign(kQualityLadder.begin(), kQualityLadder.end());
  } else {
    qualities.push_back(trial.quality);
  }
  int encodes = 0;
  for (const double quality : qualities) {
    dispatchCheckpoint(cancel);
    ++encodes;
    trial.quality = quality;
    EncodedImage encoded = encodeImage(picture, format, imageEncoderQuality(trial), lossless, cancel);
    dispatchCheckpoint(cancel);
    const auto bytes = static_cast<double>(encoded.bytes.size());
    // Without a limit the first encode is accepted at once.
    if (!plan.target || bytes < *plan.target) {
      SizeLimitTest test;
      test.patch = patch;
      if (lossy) test.patch["quality"] = quality;
      test.bytes = bytes;
      test.target = plan.target;
      test.width = picture.width();
      test.height = picture.height();
      test.format = format;
      // The bytes are moved, not copied, so their size has to be read before this.
      test.encoded = std::make_shared<const Bytes>(std::move(encoded.bytes));
      test.encodes = encodes;
      return test;
    }
  }
  // Reached only when there is a limit, after one miss or all seven.
  throw Failure("The test encodes missed the limit. Try a smaller width or a different format.");
}

}  // namespace corvelo
