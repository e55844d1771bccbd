/*
 * Feeds parseByteRange() a table of headers and sizes, covering ranges that fit, ranges cut to the
 * body, ranges with nothing to send, and headers it passes over.
 */
#include "src/channel/byte_ranges.hpp"

#include <gtest/gtest.h>

namespace corvelo {
namespace {

TEST(ByteRanges, AnswersSingleRangesAndFallsBackToTheWholeBody) {
  struct Case {
    std::string header;
    std::size_t size;
    RangeAnswer answer;
    std::size_t offset, length;
  };
  // Offset and length count only in the Partial rows; the zeros elsewhere are fillers.
  const Case cases[] = {
      {"bytes=0-", 100, RangeAnswer::Partial, 0, 100},
      {"bytes=10-19", 100, RangeAnswer::Partial, 10, 10},
      {"bytes=90-500", 100, RangeAnswer::Partial, 90, 10},
      {"bytes=-30", 100, RangeAnswer::Partial, 70, 30},
      {"bytes=-300", 100, RangeAnswer::Partial, 0, 100},
      {"bytes=100-", 100, RangeAnswer::Unsatisfiable, 0, 0},
      {"bytes=-0", 100, RangeAnswer::Unsatisfiable, 0, 0},
      {"bytes=0-", 0, RangeAnswer::Unsatisfiable, 0, 0},
      {"bytes=5-2", 100, RangeAnswer::Whole, 0, 0},
      {"bytes=0-1,5-6", 100, RangeAnswer::Whole, 0, 0},
      {"items=0-1", 100, RangeAnswer::Whole, 0, 0},
      {"bytes=x-", 100, RangeAnswer::Whole, 0, 0},
  };
  for (const auto& c : cases) {
    ByteRange range;
    EXPECT_EQ(parseByteRange(c.header, c.size, range), c.answer) << c.header;
    // The other answers leave `range` at its defaults, so only a partial one has numbers to
    // compare.
    if (c.answer == RangeAnswer::Partial) {
      EXPECT_EQ(range.offset, c.offset) << c.header;
      EXPECT_EQ(range.length, c.length) << c.header;
    }
  }
}

}  // namespace
}  // namespace corvelo
