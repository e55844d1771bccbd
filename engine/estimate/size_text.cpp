/*
 * Words sizes and size changes for display, each built from printf-formatted numbers.
 */
#include "engine/estimate/size_text.hpp"

#include <cmath>
#include <cstdio>

namespace corvelo {
namespace {

constexpr double kKilobyte = 1024;
constexpr double kMegabyte = 1024 * 1024;
constexpr double kSameSizeShare = 0.0005;

std::string printed(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// "1,234.6", "75", "0.1": one decimal at most, half away from zero.
std::string percentText(double percent) {
  // Rounding once, in whole tenths, lets a carry reach the whole part: 99.96 becomes 1,000 tenths,
  // so 100 with decimal 0.
  const double tenths = std::round(percent * 10);
  const double whole = std::floor(tenths / 10);
  const int decimal = static_cast<int>(tenths - whole * 10);
  const std::string digits = printed("%.0f", whole);
  std::string text;
  for (std::size_t v = 0; v < digits.size(); ++v) {
    // A comma goes in wherever a multiple of three digits is left: in "1234" that is before the 2.
    if (v > 0 && (digits.size() - v) % 3 == 0) text += ',';
    text += digits[v];
  }
  if (decimal != 0) text += "." + std::to_string(decimal);
  return text;
}

}  // namespace

std::string formatSize(double bytes) {
  if (bytes < kMegabyte) return printed("%.1f KB", bytes / kKilobyte);
  return printed("%.2f MB", bytes / kMegabyte);
}

std::optional<std::string> describeSizeChange(double original, double output) {
  if (!std::isfinite(original) || !(original > 0) || !std::isfinite(output) || output < 0) return std::nullopt;
  const double difference = output - original;
  // Divides by the original, so it must come after the check that rules out zero.
  if (std::abs(difference) / original < kSameSizeShare) return "About the same size";
  // 100 × |x − o| ÷ o, the same as 100 × (1 − x ÷ o) and 100 × (x ÷ o − 1)
  // but without the rounding of the quotient near 1.
  const double percent = 100 * std::abs(difference) / original;
  // Two finite sizes can still overflow here, as when the original is 1e-300 and the output 1e10.
  if (!std::isfinite(percent)) return std::nullopt;
  return percentText(percent) + (difference < 0 ? "% smaller" : "% larger");
}

}  // namespace corvelo
