/*
 * Reads sizes typed by the user into whole bytes and writes byte counts back as short decimal
 * text. Reading rounds down and writing rounds up.
 */
#include "src/cli/cli_byte_size.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace corvelo {
namespace {

std::string lowerUnit(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::optional<std::int64_t> readByteSize(const std::string& text) {
  char* end = nullptr;
  const double number = std::strtod(text.c_str(), &end);
  // strtod leaves `end` at the start when it finds no number. It also accepts words such as inf
  // and nan, which isfinite turns away.
  if (text.empty() || end == text.c_str() || !std::isfinite(number) || number <= 0) return std::nullopt;
  // Whatever follows the number must be exactly a unit, so "8MB" passes while "8 MB" fails on the
  // space.
  const std::string unit = lowerUnit(end);
  double scale = 0;
  if (unit.empty() || unit == "b") scale = 1;
  else if (unit == "kb") scale = 1e3;
  else if (unit == "mb") scale = 1e6;
  else if (unit == "gb") scale = 1e9;
  else if (unit == "kib") scale = 1024;
  else if (unit == "mib") scale = 1048576;
  else if (unit == "gib") scale = 1073741824;
  else return std::nullopt;
  // 1.5MiB becomes 1572864, and 0.5 rounds down to 0 and is refused. The upper bound keeps the
  // value exact in a double and well inside int64_t.
  const double bytes = std::floor(number * scale);
  if (bytes < 1 || bytes > 1e15) return std::nullopt;
  return static_cast<std::int64_t>(bytes);
}

std::string decimalSizeText(std::int64_t bytes) {
  char text[32];
  if (bytes < 1'000'000) {
    // 312000 bytes give 312 KB and 312001 give 313 KB.
    std::snprintf(text, sizeof text, "%lld KB", static_cast<long long>((bytes + 999) / 1000));
  } else {
    // Rounds up to a tenth: 8450000 / 1e5 is 84.5, which becomes 85 and prints as 8.5 MB.
    std::snprintf(text, sizeof text, "%.1f MB", std::ceil(static_cast<double>(bytes) / 1e5) / 10);
  }
  return text;
}

}  // namespace corvelo
