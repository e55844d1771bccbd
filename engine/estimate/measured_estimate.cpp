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

ExtraSections::ExtraSections(const ConversionSource& item, const OutputSettings& settings, double firstStart,
                             const CancelToken& cancel)
    : settings_(settings), cancel_(cancel) {
  subscription_ = cancel_.onCancel([stop = stop_] { stop.cancel(); });
  if (settings.end - settings.start <= kWholeTrimSeconds) return;
  for (const TimeSpan& span : measuredSectionPlan(settings.format, settings.start, settings.end, firstStart)) {
    running_.push_back({span, std::async(std::launch::async, [&item, &settings, span, stop = stop_] {
                          return static_cast<double>(encodeSection(item, settings, span.start, span.end, stop).bytes);
                        })});
  }
}

ExtraSections::~ExtraSections() {
  stop_.cancel();
  for (Running& section : running_) {
    if (section.bytes.valid()) section.bytes.wait();
  }
  cancel_.forget(subscription_);
}

SizeEstimate ExtraSections::estimate(const MeasuredSection& first) {
  const double trimSeconds = settings_.end - settings_.start;
  if (trimSeconds <= kWholeTrimSeconds) return singleEstimate(first.bytes, kFullClipMethod);

  double bytes = first.bytes;
  double seconds = first.end - first.start;
  for (Running& section : running_) {
    const double sectionBytes = section.bytes.get();
    dispatchCheckpoint(cancel_);
    bytes += sectionBytes;
    seconds += section.span.end - section.span.start;
  }
  const int sections = 1 + static_cast<int>(running_.size());
  running_.clear();
  return singleEstimate(bytes / seconds * trimSeconds, measuredSectionsMethod(sections));
}

SizeEstimate measuredEstimate(const ConversionSource& item, const OutputSettings& settings,
                              const MeasuredSection& first, const CancelToken& cancel) {
  return ExtraSections(item, settings, first.start, cancel).estimate(first);
}

}  // namespace corvelo
