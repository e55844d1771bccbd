#include "engine/estimate/measured_estimate.hpp"

#include <algorithm>
#include <cmath>

#include "engine/dispatch/convert_item.hpp"
#include "engine/estimate/key_frame_times.hpp"
#include "engine/estimate/section_encode.hpp"
#include "engine/settings/bitrate_targets.hpp"

namespace corvelo {
namespace {

double extraSectionSeconds(OutputFormat format) { return format == OutputFormat::gif ? 1 : 0.75; }

constexpr double kKeyFrameSeconds = 2;   // the export's key frame interval
constexpr double kKeyFrameReach = 2;     // how far back a section may start at a source key frame
constexpr double kHeldByTarget = 0.35;   // of the target: the rate control decides from here on
constexpr double kBeyondTarget = 3;      // times the target: too low a target for the encoder to hold

}  // namespace

MeasuredSection measuredSection(double start, double end, const ConversionResult& encoded, OutputFormat format) {
  MeasuredSection section{start, end, static_cast<double>(encoded.bytes), std::nullopt};
  if (isVideoFormat(format) && encoded.blob) section.parts = sectionPartsOf(*encoded.blob);
  return section;
}

double videoExportBytes(const std::vector<MeasuredSection>& sections, double trimSeconds, double targetBitsPerSecond,
                        bool typicalFrameCounts) {
  const double targetBytesPerSecond = targetBitsPerSecond / 8;
  double bytes = 0;
  double seconds = 0;
  for (const MeasuredSection& section : sections) {
    const double length = section.end - section.start;
    if (!section.parts || length <= 0) continue;
    const SectionParts& parts = *section.parts;
    double video = parts.keyFrames + parts.otherFrames;
    const double target = targetBytesPerSecond * length;
    if (video >= kHeldByTarget * target && video <= kBeyondTarget * target) {
      video = target;
    } else if (parts.keyFrameCount > 0 && parts.otherFrameCount > 0) {
      const double key = parts.keyFrames / parts.keyFrameCount;
      const double exportKeys = std::min<double>(parts.keyFrameCount, length / kKeyFrameSeconds);
      const int frames = parts.keyFrameCount + parts.otherFrameCount;
      // x264 refines a fresh start's key frame in the frames right after it,
      // at a cost a settled encode does not pay: its typical frame stands for
      // the others. libvpx spends its bits on a larger frame now and then,
      // which a settled encode has as well: its frames count at their mean.
      const double other = typicalFrameCounts ? parts.otherFrameMedian : parts.otherFrames / parts.otherFrameCount;
      video = exportKeys * key + (frames - exportKeys) * other;
    }
    bytes += video + parts.audio + parts.container;
    seconds += length;
  }
  return seconds > 0 ? bytes / seconds * trimSeconds : 0;
}

std::vector<TimeSpan> measuredSectionPlan(OutputFormat format, double start, double end, double firstStart,
                                          const std::vector<double>& keyFrames) {
  const double length = extraSectionSeconds(format);
  std::vector<double> heldStarts{firstStart};
  std::vector<TimeSpan> plan;
  for (const double wanted : {start, (start + end - length) / 2, end - length}) {
    // A section may move back to a key frame up to two seconds earlier: it
    // samples the same part of the trim without decoding up to it first.
    const double candidate = sectionStartNear(keyFrames, wanted, start, kKeyFrameReach);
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
                             const CancelToken& cancel, bool run)
    : settings_(settings), cancel_(cancel) {
  subscription_ = cancel_.onCancel([stop = stop_] { stop.cancel(); });
  if (settings.end - settings.start <= kWholeTrimSeconds) return;
  if (isVideoFormat(settings.format)) videoTarget_ = static_cast<double>(videoBitrateFor(item.facts, settings));
  // The container's key frame index, for sections that start on a key frame.
  const std::vector<double> keyFrames =
      run && isVideoFormat(settings.format) ? keyFrameTimes(item.file) : std::vector<double>{};
  const std::vector<TimeSpan> plan = measuredSectionPlan(settings.format, settings.start, settings.end, firstStart, keyFrames);
  if (!run) {
    refinable_ = !plan.empty();
    return;
  }
  for (const TimeSpan& span : plan) {
    running_.push_back({span, std::async(std::launch::async, [&item, &settings, span, stop = stop_] {
                          return measuredSection(span.start, span.end,
                                                 encodeSection(item, settings, span.start, span.end, stop),
                                                 settings.format);
                        })});
  }
}

ExtraSections::~ExtraSections() {
  stop_.cancel();
  for (Running& section : running_) {
    if (section.section.valid()) section.section.wait();
  }
  cancel_.forget(subscription_);
}

SizeEstimate ExtraSections::estimate(const MeasuredSection& first) {
  const double trimSeconds = settings_.end - settings_.start;
  if (trimSeconds <= kWholeTrimSeconds) return singleEstimate(first.bytes, kFullClipMethod);

  std::vector<MeasuredSection> sections{first};
  for (Running& running : running_) {
    sections.push_back(running.section.get());
    dispatchCheckpoint(cancel_);
  }
  running_.clear();
  const std::string method = measuredSectionsMethod(static_cast<int>(sections.size()));
  const bool partsKnown = std::all_of(sections.begin(), sections.end(), [](const auto& s) { return s.parts.has_value(); });
  if (videoTarget_ > 0 && partsKnown) {
    const bool h264 = settings_.format == OutputFormat::mp4;
    return singleEstimate(videoExportBytes(sections, trimSeconds, videoTarget_, h264), method);
  }
  double bytes = 0;
  double seconds = 0;
  for (const MeasuredSection& section : sections) {
    bytes += section.bytes;
    seconds += section.end - section.start;
  }
  return singleEstimate(bytes / seconds * trimSeconds, method);
}

SizeEstimate measuredEstimate(const ConversionSource& item, const OutputSettings& settings,
                              const MeasuredSection& first, const CancelToken& cancel) {
  return ExtraSections(item, settings, first.start, cancel).estimate(first);
}

}  // namespace corvelo
