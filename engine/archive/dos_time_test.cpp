/*
 * Checks the packing against expected values shifted together by hand, in one table covering an
 * ordinary time, both ends of the range, a leap second and a year beyond either end.
 */
#include "engine/archive/dos_time.hpp"

#include <gtest/gtest.h>

namespace corvelo {
namespace {

// Takes calendar numbers and applies the offsets std::tm wants: 2024 and 3 become tm_year 124 and
// tm_mon 2.
std::tm localTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  return local;
}

TEST(DosTimestamp, PacksLocalTimeWithSecondsHalved) {
  struct Case {
    std::tm local;
    std::uint16_t time;
    std::uint16_t date;
  };
  const Case cases[] = {
      {localTime(2024, 3, 5, 14, 7, 9), (14 << 11) | (7 << 5) | 4, (44 << 9) | (3 << 5) | 5},
      {localTime(1980, 1, 1, 0, 0, 0), 0, (1 << 5) | 1},
      {localTime(2107, 12, 31, 23, 59, 58), (23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31},
      // A leap second must not spill into the minute field.
      {localTime(2016, 12, 31, 23, 59, 60), (23 << 11) | (59 << 5) | 29, (36 << 9) | (12 << 5) | 31},
      // Outside the years DOS holds: clamped, not wrapped.
      {localTime(1975, 6, 1, 12, 0, 0), 0, (1 << 5) | 1},
      {localTime(2150, 6, 1, 12, 0, 0), (23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31},
  };
  for (const Case& c : cases) {
    // The year is printed on a mismatch to help tell which row failed.
    EXPECT_EQ(dosTimestampOf(c.local), (DosTimestamp{c.time, c.date})) << c.local.tm_year + 1900;
  }
}

}  // namespace
}  // namespace corvelo
