#include "engine/estimate/size_text.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace corvelo {
namespace {

TEST(FormatSize, KilobytesWithOneDecimalThenMegabytesWithTwo) {
  const std::pair<double, const char*> cases[] = {
      {0, "0.0 KB"},          {1023, "1.0 KB"},        {1536, "1.5 KB"},
      {1'048'575, "1024.0 KB"},  // the last kilobyte figure, one byte short of a megabyte
      {1'048'576, "1.00 MB"},  {1'572'864, "1.50 MB"}, {157'286'400, "150.00 MB"},
      {500'000.5, "488.3 KB"},  // measured estimates may be fractional
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(formatSize(bytes), text) << bytes;
}

TEST(DescribeSizeChange, WordsThePercentage) {
  struct Case {
    double original, output;
    const char* text;
  };
  const Case cases[] = {
      {1'000'000, 999'600, "About the same size"},
      {1'000'000, 1'000'499, "About the same size"},
      // Exactly 0.05 % is a change; 1 − 0.9995 would have come out just under it.
      {1'000'000, 999'500, "0.1% smaller"},
      {1'000'000, 250'000, "75% smaller"},
      {1'000'000, 0, "100% smaller"},
      {100'000, 87'655, "12.3% smaller"},     // 12.345
      {100'000, 87'650, "12.4% smaller"},     // 12.35 rounds away from zero
      {100, 1'334.56, "1,234.6% larger"},
      {100, 1'100.04, "1,000% larger"},        // 1,000.04: a zero decimal is dropped
      {3, 4, "33.3% larger"},
      {1'000, 2'000, "100% larger"},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> text = describeSizeChange(c.original, c.output);
    ASSERT_TRUE(text) << c.original << " → " << c.output;
    EXPECT_EQ(*text, c.text) << c.original << " → " << c.output;
  }
}

TEST(DescribeSizeChange, NothingForUnusableSizes) {
  const std::pair<double, double> cases[] = {
      {0, 100}, {-5, 100}, {NAN, 100}, {INFINITY, 100}, {100, -1}, {100, NAN}, {100, INFINITY},
  };
  for (const auto& [original, output] : cases) {
    EXPECT_FALSE(describeSizeChange(original, output)) << original << " → " << output;
  }
}

}  // namespace
}  // namespace corvelo
