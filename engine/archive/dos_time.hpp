#pragma once
// The MS-DOS time and date that ZIP headers carry as an entry's
// modification time: local time, two-second steps, years 1980 to 2107.
#include <cstdint>
#include <ctime>

namespace corvelo {

struct DosTimestamp {
  std::uint16_t time = 0;  // hour << 11 | minute << 5 | second ÷ 2
  std::uint16_t date = 0;  // (year − 1980) << 9 | month << 5 | day
  bool operator==(const DosTimestamp&) const = default;
};

// A broken-down local time in DOS form. Times outside the years DOS can
// hold are clamped to its first or last moment.
DosTimestamp dosTimestampOf(const std::tm& local);

// The local time now.
DosTimestamp dosTimestampNow();

}  // namespace corvelo
