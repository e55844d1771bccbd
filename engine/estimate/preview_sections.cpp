#include "engine/estimate/preview_sections.hpp"

#include <algorithm>

namespace corvelo {
namespace {

constexpr double kAudioSectionSeconds = 5;
constexpr double kCursorEndMargin = 0.02;  // the preview position stays this far before the trim end

struct SectionRule {
  double wholeUpTo;  // trims up to this long are taken whole
  double lead;       // the section starts at least this long before the trim end
  double length;
};

SectionRule ruleFor(OutputFormat format) {
  if (isAudioFormat(format)) return {kAudioSectionSeconds, 2, kAudioSectionSeconds};
  if (format == OutputFormat::gif) return {kWholeTrimSeconds, 1, 1};
  return {kWholeTrimSeconds, 2, 2};
}

TimeSpan sectionBy(const SectionRule& rule, double start, double end, double position) {
  if (end - start <= rule.wholeUpTo) return {start, end};
  const double from = std::max(start, std::min(position, end - rule.lead));
  return {from, std::min(end, from + rule.length)};
}

}  // namespace

TimeSpan previewSection(OutputFormat format, double start, double end, double position) {
  return sectionBy(ruleFor(format), start, end, position);
}

TimeSpan audioPreviewSection(double start, double end, double cursor) {
  const double kept = std::max(start, std::min(cursor, end - kCursorEndMargin));
  return sectionBy({kAudioSectionSeconds, kAudioSectionSeconds, kAudioSectionSeconds}, start, end, kept);
}

SizeEstimate audioPreviewEstimate(double start, double end, double bytes) {
  const double trimSeconds = end - start;
  if (trimSeconds <= kAudioSectionSeconds) return singleEstimate(bytes, kAudioExactMethod);
  return singleEstimate(bytes * trimSeconds / kAudioSectionSeconds, kAudioSectionMethod);
}

}  // namespace corvelo
