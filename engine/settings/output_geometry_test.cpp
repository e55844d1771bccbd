/*
 * Runs outputGeometry over a table covering each resize mode, rounding, size limits, fits and
 * icons. Each case fills in fresh settings through a function and expects either a geometry or the
 * exact failure message. The two kinds of outcome share one table, and the loop at the end picks
 * the assertion from what the case holds.
 */
#include "engine/settings/output_geometry.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>

#include "engine/failure.hpp"
#include "engine/settings/test_sources.hpp"

namespace corvelo {
namespace {

using test::audioOnly;
using test::stillImage;
using test::videoSource;

// The messages are repeated here in full, so a change to the wording in the code makes these tests
// fail.
const std::string generalLimit = "Use valid dimensions up to 7680px and 24 megapixels.";
const std::string stillLimit =
    "JPEG and PNG output supports up to 16,384px per side and 64 megapixels. Choose a smaller "
    "output size.";
const std::string oddVideo = "Video dimensions must be even numbers.";
const std::string badFit = "Choose fit, crop or stretch.";

struct Case {
  const char* name;
  SourceFacts source;
  // Most cases assign a whole new settings object first, so any extra field has to be set after
  // that assignment or it would be lost.
  std::function<void(OutputSettings&)> set;
  // The alternative held decides whether the call must return or throw.
  std::variant<OutputGeometry, std::string> expected;  // a geometry or a failure message
};

OutputSettings settingsFor(OutputFormat format, const char* mode, double width,
                           std::optional<double> height = std::nullopt) {
  // Fields not set below keep their defaults. The 16384 × 3906 still case depends on this: it uses
  // "both" without setting a fit and expects "contain".
  OutputSettings settings;
  settings.format = format;
  // A null mode clears the field, so the fallback to "width" in outputGeometry is what gets
  // tested, not a default stored in the settings.
  if (mode) settings.resizeMode = mode;
  else settings.resizeMode.reset();
  settings.width = width;
  settings.height = height;
  return settings;
}

TEST(OutputGeometry, SizesFitsAndLimits) {
  using F = OutputFormat;
  // At 16:9 the expected sides are easy to follow: 1280 gives 720, 960 gives 540 and 4000 gives
  // 2250.
  const SourceFacts hd = videoSource(1920, 1080);
  // Odd on both sides, so "original" passes for an image and is refused for video, which shows
  // that the source size is not rounded.
  const SourceFacts odd = videoSource(1921, 1081);
  // The limit cases sit close to the edges. 7680 × 3126 is 24,007,680 pixels, just over 24
  // megapixels with both sides allowed. 16384 × 3906 is 63,995,904 and passes for a still PNG,
  // while one more row of pixels makes 64,012,288 and is refused. The 4000 × 2 source at width 100
  // gives a height of 0.05, which rounds to 0 and is raised to 2 for video and 1 for images. With
  // preventUpscale, an entered height of 2000 is cut to 1080 before the width is computed, giving
  // 1920.
  const Case cases[] = {
      {"original keeps an odd size for an image", odd,
       [](auto& s) { s = settingsFor(F::png, "original", 640); }, OutputGeometry{1921, 1081, "contain"}},
      {"original odd size refused for video", odd,
       [](auto& s) { s = settingsFor(F::mp4, "original", 640); }, oddVideo},
      {"absent mode behaves as width", hd,
       [](auto& s) { s = settingsFor(F::mp4, nullptr, 1280); }, OutputGeometry{1280, 720, "contain"}},
      {"width follows proportions", hd,
       [](auto& s) { s = settingsFor(F::mp4, "width", 1280); }, OutputGeometry{1280, 720, "contain"}},
      {"width may enlarge", hd,
       [](auto& s) { s = settingsFor(F::webm, "width", 4000); }, OutputGeometry{4000, 2250, "contain"}},
      {"width capped by preventUpscale", hd,
       [](auto& s) { s = settingsFor(F::mp4, "width", 4000); s.preventUpscale = true; },
       OutputGeometry{1920, 1080, "contain"}},
      {"height capped by preventUpscale", hd,
       [](auto& s) { s = settingsFor(F::mp4, "height", 640, 2000); s.preventUpscale = true; },
       OutputGeometry{1920, 1080, "contain"}},
      {"height mode computes the width", hd,
       [](auto& s) { s = settingsFor(F::mp4, "height", 640, 720); }, OutputGeometry{1280, 720, "contain"}},
      {"height mode without height follows the width", hd,
       [](auto& s) { s = settingsFor(F::png, "height", 960); }, OutputGeometry{960, 540, "contain"}},
      // 1000 × 1080 ÷ 1920 = 562.5: the nearest even number for video,
      // the half rounded up otherwise.
      {"computed video side is even", hd,
       [](auto& s) { s = settingsFor(F::mp4, "width", 1000); }, OutputGeometry{1000, 562, "contain"}},
      {"computed image side rounds halves up", hd,
       [](auto& s) { s = settingsFor(F::png, "width", 1000); }, OutputGeometry{1000, 563, "contain"}},
      {"computed side at least 2 for video", videoSource(4000, 2),
       [](auto& s) { s = settingsFor(F::mp4, "width", 100); }, OutputGeometry{100, 2, "contain"}},
      {"computed side at least 1 for images", videoSource(4000, 2),
       [](auto& s) { s = settingsFor(F::png, "width", 100); }, OutputGeometry{100, 1, "contain"}},
      {"entered odd width is not rounded", hd,
       [](auto& s) { s = settingsFor(F::mp4, "width", 1001); }, oddVideo},
      {"entered fraction is refused", hd,
       [](auto& s) { s = settingsFor(F::png, "width", 100.5); }, generalLimit},
      {"both keeps the entered box and fit", hd,
       [](auto& s) { s = settingsFor(F::mp4, "both", 300, 300); s.fit = "cover"; },
       OutputGeometry{300, 300, "cover"}},
      {"both without height follows proportions", hd,
       [](auto& s) { s = settingsFor(F::png, "both", 640); s.fit = "fill"; },
       OutputGeometry{640, 360, "fill"}},
      {"fit is contain outside both", hd,
       [](auto& s) { s = settingsFor(F::png, "width", 640); s.fit = "cover"; },
       OutputGeometry{640, 360, "contain"}},
      {"unknown fit refused", hd,
       [](auto& s) { s = settingsFor(F::png, "both", 640, 480); s.fit = "crop"; }, badFit},
      {"unknown fit refused in any mode", hd,
       [](auto& s) { s = settingsFor(F::png, "width", 640); s.fit = "stretch"; }, badFit},
      {"unknown mode refused", hd,
       [](auto& s) { s = settingsFor(F::png, "scale", 640); }, generalLimit},
      {"zero width refused", hd, [](auto& s) { s = settingsFor(F::png, "width", 0); }, generalLimit},
      {"side over 7680 refused", hd,
       [](auto& s) { s = settingsFor(F::png, "both", 7681, 100); }, generalLimit},
      {"area over 24 megapixels refused", hd,
       [](auto& s) { s = settingsFor(F::webp, "both", 7680, 3126); }, generalLimit},
      {"still png may be 16384 × 3906", stillImage(4000, 1000),
       [](auto& s) { s = settingsFor(F::png, "both", 16384, 3906); },
       OutputGeometry{16384, 3906, "contain"}},
      {"still png over 64 megapixels", stillImage(4000, 1000),
       [](auto& s) { s = settingsFor(F::jpg, "both", 16384, 3907); }, stillLimit},
      {"still webp keeps the general limit", stillImage(4000, 1000),
       [](auto& s) { s = settingsFor(F::webp, "both", 16384, 3906); }, generalLimit},
      {"video frame to png keeps the general limit", hd,
       [](auto& s) { s = settingsFor(F::png, "both", 16384, 3906); }, generalLimit},
      {"audio has no picture", audioOnly(),
       [](auto& s) { s = settingsFor(F::mp4, "original", 640); }, generalLimit},
      {"icon is its largest size whatever the mode", hd,
       [](auto& s) {
         // The 100 × 50 box must have no effect on an icon.
         s = settingsFor(F::ico, "both", 100, 50);
         // Unsorted and with a duplicate, so 256 is found only if the largest size is taken, not
         // the last one entered.
         s.iconSizes = std::vector<double>{256, 16, 16};
       },
       OutputGeometry{256, 256, "contain"}},
      {"icon fit", hd,
       [](auto& s) {
         // A width far over the 7680 limit shows that icons return before the size check.
         s = settingsFor(F::ico, "width", 99999);
         s.iconSizes = std::vector<double>{48};
         s.iconFit = "cover";
       },
       OutputGeometry{48, 48, "cover"}},
  };
  for (const Case& c : cases) {
    // Adds the case's name to any failure reported inside this pass of the loop.
    SCOPED_TRACE(c.name);
    OutputSettings settings;
    c.set(settings);
    if (const auto* geometry = std::get_if<OutputGeometry>(&c.expected)) {
      EXPECT_EQ(outputGeometry(c.source, settings), *geometry);
    } else {
      try {
        const OutputGeometry got = outputGeometry(c.source, settings);
        // Without this, a call that wrongly succeeds would pass unnoticed, since the comparison
        // below runs only after a throw.
        ADD_FAILURE() << "got " << got.width << " × " << got.height;
      } catch (const Failure& failure) {
        // The std::string operand makes this compare the text and not two pointers.
        EXPECT_EQ(failure.what(), std::get<std::string>(c.expected));
      }
    }
  }
}

}  // namespace
}  // namespace corvelo
