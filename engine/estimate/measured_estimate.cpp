#include "engine/estimate/measured_estimate.hpp"

#include <algorithm>
#include <cmath>

#include "engine/dispatch/convert_item.hpp"
#include "engine/estimate/section_encode.hpp"

namespace corvelo {
namespace {

double extraSectionSeconds(OutputFormat format) { return format == OutputFormat::gif ? 1 : 0.75; }

}  // namespace

std::vector<TimeSpan> measuredSectionPlan(OutputFormat format, double start, double end, double firstStart) {
  const double length = extraSectionSeconds(format);
  std::vector<double> heldStarts{firstStart};
  std::vector<TimeSpan> plan;
  for (const double candidate : {start, (start + end - length) / 2, end - length}) {
    if (static_cast<int>(heldStarts.size()) >= kMaxMeasuredSections) break;
    const bool tooClose = std::any_of(heldStarts.begin(), heldStarts.end(), [&](double held) {
      return std::abs(held - candidate) < length / 2;
    });
    if (tooClose) continue;
    heldStarts.push_back(candidate);
    plan.push_back({candidate, std::min(end, candidate + length)});
  }
  return plan;
}

SizeEstimate measuredEstimate(const ConversionSource& item, const OutputSettings& settings,
                              const MeasuredSection& first, const CancelToken& cancel) {
  const double trimSeconds = settings.end - settings.start;
  if (trimSeconds <= kWholeTrimSeconds) return singleEstimate(first.bytes, kFullClipMethod);

  double bytes = first.bytes;
  double seconds = first.end - first.start;
  int sections = 1;
  for (const TimeSpan& span : measuredSectionPlan(settings.format, settings.start, settings.end, first.start)) {
    const ConversionResult encoded = encodeSection(item, settings, span.start, span.end, cancel);
    dispatchCheckpoint(cancel);
    bytes += static_cast<double>(encoded.bytes);
    seconds += span.end - span.start;
    ++sections;
  }
  return singleEstimate(bytes / seconds * trimSeconds, measuredSectionsMethod(sections));
}

}  // namespace corvelo
