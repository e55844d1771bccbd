/*
 * Builds the composer's short texts from numbers and settings. changeText describes what one
 * change did to one item; settingsSummary and appliedLines call it for each applied change and add
 * sizes and limits. Everything is computed from the arguments, with no state kept between calls.
 */
#include "workspace/composer/composer_texts.hpp"

#include <cmath>
#include <cstdio>
#include <optional>

#include "assistant/request_text.hpp"
#include "engine/settings/output_format.hpp"

namespace corvelo {
namespace {

// A number with at most two decimals and no trailing zeros: 1.5, 250, 1.23.
std::string shortDecimal(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", std::round(value * 100) / 100);
  // The two printed decimals guarantee a point that stops the stripping, so whole numbers keep
  // their own zeros: "250.00" becomes "250." and then "250".
  std::string out = text;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  return out;
}

std::string percent(double value) { return shortDecimal(value) + "%"; }

// The same limit for every test, or none.
std::optional<double> sharedLimit(const std::vector<AppliedChange>& applied) {
  // One change without a target, or with a different one, is enough to drop the limit from the
  // summary, as it would not hold for all files.
  if (applied.empty() || !applied.front().test.target) return std::nullopt;
  const double limit = *applied.front().test.target;
  for (const AppliedChange& change : applied) {
    if (!change.test.target || *change.test.target != limit) return std::nullopt;
  }
  return limit;
}

}  // namespace

std::string upperCasedKey(OutputFormat format) { return upperCased(formatKey(format)); }

std::string decimalSizeText(double bytes) {
  // The unit is chosen before rounding, so 999,999 bytes reads "1000 KB" and 1,000,000 reads "1
  // MB".
  if (bytes >= 1'000'000) return shortDecimal(bytes / 1'000'000) + " MB";
  return shortDecimal(bytes / 1000) + " KB";
}

std::string groupedNumber(std::int64_t value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits still to come are a multiple of three: in "1234567" that
    // is before the 2 (six left) and before the 5 (three left).
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return value < 0 ? "-" + out : out;
}

std::string changeText(const OutputSettings& before, const SizeLimitTest& test, const std::string& sourceFormat) {
  std::vector<std::string> parts;
  const nlohmann::json& patch = test.patch;
  if (test.format != before.format) {
    const std::string after = upperCasedKey(test.format);
    const std::string source = upperCased(sourceFormat);
    // A JPG item set to WEBP and now changed to PNG reads "JPG → PNG". Changed to JPG instead, it
    // would read "JPG → JPG", so the earlier output format is used: "WEBP → JPG". An empty source
    // format falls back the same way.
    parts.push_back((source.empty() || source == after ? upperCasedKey(before.format) : source) + " → " + after);
  }
  // An unset resize mode counts as "width", so a patch that repeats the current width is not
  // reported as a resize.
  const std::string beforeMode = before.resizeMode.value_or("width");
  if (patch.value("resizeMode", "") == "original" && beforeMode != "original") {
    parts.push_back("Keep original dimensions");
  } else if (patch.contains("width") && (beforeMode != "width" || before.width != patch["width"].get<double>())) {
    parts.push_back("Resize to " + std::to_string(test.width) + " px wide");
  }
  if (patch.contains("quality") && patch["quality"].get<double>() != before.quality) {
    parts.push_back("Quality " + percent(before.quality) + " → " + percent(patch["quality"].get<double>()));
  }
  if (parts.empty()) return "Current settings already match";
  std::string out = parts.front();
  for (std::size_t i = 1; i < parts.size(); ++i) out += " · " + parts[i];
  return out;
}

std::string settingsSummary(const std::vector<AppliedChange>& applied) {
  std::string out = applied.size() == 1 ? "1 file" : std::to_string(applied.size()) + " files";
  bool same = true;
  auto text = [](const AppliedChange& change) { return changeText(change.before, change.test, change.sourceFormat); };
  // The guard keeps front() from being called on an empty list.
  const std::string first = applied.empty() ? "" : text(applied.front());
  // One differing text switches the summary to the general wording. Three files that all went from
  // 75% to 60% under 250,000 bytes give "3 files · Quality 75% → 60% · under 250 KB".
  for (const AppliedChange& change : applied) same = same && text(change) == first;
  out += " · " + (same ? first : std::string("Export settings updated"));
  if (const auto limit = sharedLimit(applied)) out += " · under " + decimalSizeText(*limit);
  return out;
}

std::vector<std::string> appliedLines(const std::vector<AppliedChange>& applied, bool batch) {
  std::vector<std::string> lines;
  for (const AppliedChange& change : applied) {
    std::string line = batch ? change.name + " ·" : "";
    line += " " + changeText(change.before, change.test, change.sourceFormat) + " · " + decimalSizeText(change.test.bytes);
    line += change.test.target ? " · under " + decimalSizeText(*change.test.target) : " · test output";
    // The text after the name starts with a space; without a name in front, that space is cut off.
    lines.push_back(batch ? line : line.substr(1));
  }
  return lines;
}

std::string appliedHeading(std::size_t count, bool batch) {
  if (!batch) return "Applied settings to this file";
  return "Applied settings to " + std::to_string(count) + (count == 1 ? " image" : " images");
}

std::string problemsHeading(std::size_t count) {
  return count == 1 ? "One image needs attention" : std::to_string(count) + " images need attention";
}

}  // namespace corvelo
