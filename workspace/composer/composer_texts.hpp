#pragma once
// The composer's sentences built from values: sizes in decimal units, what a
// settings change did to one item, and the one-line summary of a request.
#include <cstdint>
#include <string>
#include <vector>

#include "workspace/composer/composer_state.hpp"

namespace corvelo {

// 250000 → "250 KB", 1234567 → "1.23 MB" (at most two decimals).
std::string decimalSizeText(double bytes);
// "JPG", "WEBP".
std::string upperCasedKey(OutputFormat format);
// 1234567 → "1,234,567".
std::string groupedNumber(std::int64_t value);

// "JPG → WEBP · Quality 75% → 60%", or "Current settings already match". A
// format change starts from the source's own format (a JPG photo, whatever
// output it was set to), unless the output goes back to that format.
std::string changeText(const OutputSettings& before, const SizeLimitTest& test, const std::string& sourceFormat);
// "3 files · … · under 250 KB".
std::string settingsSummary(const std::vector<AppliedChange>& applied);
// One line per applied change as the panel lists them.
std::vector<std::string> appliedLines(const std::vector<AppliedChange>& applied, bool batch);
std::string appliedHeading(std::size_t count, bool batch);
std::string problemsHeading(std::size_t count);

}  // namespace corvelo
