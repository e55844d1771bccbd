/*
 * Checks which qualities are accepted, the exact refusal text, and the factor that different
 * formats get from the same setting.
 */
#include "engine/settings/quality.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/failure.hpp"

namespace corvelo {
namespace {

OutputSettings withQuality(OutputFormat format, double quality) {
  OutputSettings settings;
  settings.format = format;
  settings.quality = quality;
  return settings;
}

TEST(Quality, AcceptsTheRangeWithFractions) {
  for (double quality : {1.0, 50.5, 75.0, 100.0}) {
    EXPECT_EQ(checkedQuality(withQuality(OutputFormat::jpg, quality)), quality);
  }
  // 0.99 and 100.01 lie just outside the inclusive bounds.
  for (double quality : {0.0, 0.99, 100.01, -5.0, std::nan(""),
                         std::numeric_limits<double>::infinity()}) {
    EXPECT_THROW(
        {
          try {
            checkedQuality(withQuality(OutputFormat::jpg, quality));
          } catch (const Failure& failure) {
            EXPECT_STREQ(failure.what(), "Quality must be between 1 and 100.");
            // Rethrown so that EXPECT_THROW still sees the Failure once its text has been
            // compared.
            throw;
          }
        },
        Failure)
        << quality;
  }
}

TEST(Quality, EncoderFactorPerFormat) {
  struct Case {
    OutputFormat format;
    double quality;
    double factor;
  };
  // For jpg, 0.2 + 0.008 × 75 = 0.8, and quality 1 still gives 0.208, where avif gets 0.01.
  const Case cases[] = {
      {OutputFormat::webp, 75, 0.75}, {OutputFormat::avif, 1, 0.01},  {OutputFormat::webp, 100, 1.0},
      {OutputFormat::jpg, 1, 0.208},  {OutputFormat::jpg, 75, 0.8},   {OutputFormat::jpg, 100, 1.0},
      {OutputFormat::png, 50, 0.6},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(imageEncoderQuality(withQuality(c.format, c.quality)), c.factor)
        << formatKey(c.format) << " at " << c.quality;
  }
  // The factor passes the same range check, so 101 throws instead of giving 1.01.
  EXPECT_THROW(imageEncoderQuality(withQuality(OutputFormat::webp, 101)), Failure);
}

}  // namespace
}  // namespace corvelo
