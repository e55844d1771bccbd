/*
 * Packs a broken-down time into two 16-bit fields by shifting, clamping the year first so that its
 * offset from 1980 fits seven bits.
 */
#include "engine/archive/dos_time.hpp"

#include <time.h>

namespace corvelo {

DosTimestamp dosTimestampOf(const std::tm& local) {
  const int year = local.tm_year + 1900;
  if (year < 1980) return {0, (0 << 9) | (1 << 5) | 1};  // 1980-01-01 00:00:00
  if (year > 2107) return {(23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31};
  // A leap second (tm_sec 60) stays within the field's 0–29.
  const int seconds = local.tm_sec > 59 ? 59 : local.tm_sec;
  DosTimestamp stamp;
  stamp.time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (seconds / 2));
  // tm_mon counts from 0 but DOS months from 1, so March 2024 packs as 44 and 3.
  stamp.date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  return stamp;
}

DosTimestamp dosTimestampNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return dosTimestampOf(local);
}

}  // namespace corvelo
