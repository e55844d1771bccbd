#include "engine/estimate/measured_estimate.hpp"

#include <algorithm>
#include <cmath>

#include "engine/dispatch/convert_item.hpp"
#include "engine/estimate/preview_sections.hpp"
#include "engine/estimate/section_shares.hpp"
#include "engine/estimate/section_encode.hpp"
#include "engine/settings/bitrate_targets.hpp"

namespace corvelo {
namespace {

double extraSectionSeconds(OutputFormat format) { return format == OutputFormat::gif ? 1 : 0.75; }

constexpr double kKeyFrameSeconds = 2;   // the export's key frame interval
constexpr double kKeyFrameReach = 2;     // how far back a section may start at a source key frame
constexpr double kHeldByTarget = 0.35;   // of the target: the rate control decides from here on
constexpr double kBeyondTarget = 3;      // times the target: too low a target for the encoder to hold
constexpr double kStillGrowing = 3;  // the last frames this many times the first: the rate control is settling

// The bytes of a section's pictures in an export, and whether its target
// holds them.
struct SectionPictures {
  double bytes = 0;
  bool held = false;
};

SectionPictures picturesOf(const SectionParts& parts, double length, double targetBytesPerSecond,
                           bool typicalFrameCounts) {
  SectionPictures pictures{parts.keyFrames + parts.otherFrames, false};
  const double target = targetBytesPerSecond * length;
  // A short encode starts with its rate control unsettled, over or under
  // its target; one whose frames still grow towards it (libvpx from a
  // fresh start) is held by it as well.
  pictures.held = pictures.bytes <= kBeyondTarget * target &&
                  (pictures.bytes >= kHeldByTarget * target || parts.growth >= kStillGrowing);
  if (pictures.held) {
    pictures.bytes = target;
  } else if (parts.keyFrameCount > 0 && parts.otherFrameCount > 0) {
    const double key = parts.keyFrames / parts.keyFrameCount;
    const double exportKeys = std::min<double>(parts.keyFrameCount, length / kKeyFrameSeconds);
    const int frames = parts.keyFrameCount + parts.otherFrameCount;
    // x264 refines a fresh start's key frame in the frames right after it,
    // at a cost a settled encode does not pay: its typical frame stands for
    // the others. libvpx spends its bits on a larger frame now and then,
    // which a settled encode has as well: its frames count at their mean.
    const double other = typicalFrameCounts ? parts.otherFrameMedian : parts.otherFrames / parts.otherFrameCount;
    pictures.bytes = exportKeys * key + (frames - exportKeys) * other;
  }
  return pictures;
}

// The first `seconds` of a section of `length` seconds: its key frame and
// the other frames that fall within them.
SectionParts earlyPartsOf(const SectionParts& parts, double length, double seconds) {
  SectionParts early = parts;
  const int frames = parts.keyFrameCount + parts.otherFrameCount;
  const auto others = static_cast<std::size_t>(
      std::clamp<long>(std::lround(frames * seconds / length) - parts.keyFrameCount, 1, parts.otherFrameCount));
  early.otherFrameSizes.resize(std::min(others, early.otherFrameSizes.size()));
  early.otherFrameCount = static_cast<int>(early.otherFrameSizes.size());
  early.otherFrames = 0;
  for (const int size : early.otherFrameSizes) early.otherFrames += size;
  early.growth = 1;
  return early;
}

// libvpx from a fresh start spends little for most of a second and then
// refines the picture; an export does so again after every key frame. A
// section as long as the export's key interval shows that whole cycle, a
// shorter one only its start: how much the cycle adds to the start of the
// longest section, at least 1.
double refinementFactor(const std::vector<MeasuredSection>& sections, double targetBytesPerSecond) {
  double shortest = kKeyFrameSeconds;
  const MeasuredSection* cycle = nullptr;
  for (const MeasuredSection& section : sections) {
    const double length = section.end - section.start;
    if (length < kKeyFrameSeconds - 0.01) {
      shortest = std::min(shortest, length);
    } else if (!cycle && section.parts && section.parts->keyFrameCount == 1 &&
               section.parts->otherFrameSizes.size() == static_cast<std::size_t>(section.parts->otherFrameCount)) {
      cycle = &section;
    }
  }
  if (!cycle || shortest >= kKeyFrameSeconds || shortest <= 0) return 1;
  const double length = cycle->end - cycle->start;
  const SectionPictures whole = picturesOf(*cycle->parts, length, targetBytesPerSecond, false);
  if (whole.held) return 1;
  const SectionParts earlyParts = earlyPartsOf(*cycle->parts, length, shortest);
  const double early = picturesOf(earlyParts, shortest, targetBytesPerSecond, false).bytes;
  if (early <= 0) return 1;
  return std::max(1.0, (whole.bytes / length) / (early / shortest));
}

}  // namespace

MeasuredSection measuredSection(double start, double end, const ConversionResult& encoded, OutputFormat format) {
  MeasuredSection section{start, end, static_cast<double>(encoded.bytes), std::nullopt};
  if (isVideoFormat(format) && encoded.blob) section.parts = sectionPartsOf(*encoded.blob);
  return section;
}

double videoExportBytes(const std::vector<MeasuredSection>& sections, const std::vector<double>& shares,
                        double trimSeconds, double targetBitsPerSecond, bool typicalFrameCounts) {
  const double targetBytesPerSecond = targetBitsPerSecond / 8;
  const double refinement = typicalFrameCounts ? 1 : refinementFactor(sections, targetBytesPerSecond);
  double video = 0;       // bytes of the export's pictures
  double perSecond = 0;   // bytes of sound and container tables, over the measured seconds
  double once = 0;
  double seconds = 0;
  int measured = 0;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const MeasuredSection& section = sections[i];
    const double length = section.end - section.start;
    if (!section.parts || length <= 0) continue;
    const SectionParts& parts = *section.parts;
    SectionPictures pictures = picturesOf(parts, length, targetBytesPerSecond, typicalFrameCounts);
    if (!pictures.held && length < kKeyFrameSeconds - 0.01) pictures.bytes *= refinement;
    const double share = i < shares.size() ? shares[i] : length;
    video += pictures.bytes / length * share;
    perSecond += parts.audio + parts.containerPerPacket * parts.packets;
    once += parts.once;
    seconds += length;
    ++measured;
  }
  if (measured == 0) return 0;
  return video + perSecond / seconds * trimSeconds + once / measured;
}

std::vector<TimeSpan> measuredSectionPlan(OutputFormat format, double start, double end, double firstStart,
                                          const SourceVideoIndex& index) {
  const double length = extraSectionSeconds(format);
  std::vector<TimeSpan> candidates;
  for (const double wanted : {start, (start + end - length) / 2, end - length}) {
    // A section may move back to a key frame up to two seconds earlier: it
    // samples the same part of the trim without decoding up to it first.
    const double from = sectionStartNear(index.keyFrames, wanted, start, kKeyFrameReach);
    candidates.push_back({from, std::min(end, from + length)});
  }
  std::vector<TimeSpan> held{previewSection(format, start, end, firstStart)};
  std::vector<TimeSpan> plan;
  while (static_cast<int>(held.size()) < kMaxMeasuredSections) {
    std::erase_if(candidates, [&](const TimeSpan& candidate) {
      return std::any_of(held.begin(), held.end(),
                         [&](const TimeSpan& section) { return std::abs(section.start - candidate.start) < length / 2; });
    });
    // With more candidates than sections left to measure, those that tell
    // most about the rest of the trim go first: a stretch unlike the held
    // ones, else the farthest from them.
    const int next = mostTellingCandidate(index, held, candidates);
    if (next < 0) break;
    held.push_back(candidates[next]);
    plan.push_back(candidates[next]);
    candidates.erase(candidates.begin() + next);
  }
  std::sort(plan.begin(), plan.end(), [](const TimeSpan& a, const TimeSpan& b) { return a.start < b.start; });
  return plan;
}

ExtraSections::ExtraSections(const ConversionSource& item, const OutputSettings& settings, double firstStart,
                             const CancelToken& cancel, bool run, const std::vector<MeasuredSection>& known)
    : settings_(settings), cancel_(cancel) {
  subscription_ = cancel_.onCancel([stop = stop_] { stop.cancel(); });
  if (settings.end - settings.start <= kWholeTrimSeconds) return;
  if (isVideoFormat(settings.format)) videoTarget_ = static_cast<double>(videoBitrateFor(item.facts, settings));
  // The container's index: sections start on key frames and are chosen and
  // weighed by how alike the stretches of the source are.
  if (run && (isVideoFormat(settings.format) || settings.format == OutputFormat::gif)) {
    index_ = sourceVideoIndex(item.file);
  }
  const std::vector<TimeSpan> plan = measuredSectionPlan(settings.format, settings.start, settings.end, firstStart, index_);
  if (!run) {
    refinable_ = !plan.empty();
    return;
  }
  for (const TimeSpan& span : plan) {
    // Plans are computed the same way each time: a span planned again is equal.
    const auto same = std::find_if(known.begin(), known.end(),
                                   [&](const MeasuredSection& section) { return spanOf(section) == span; });
    if (same != known.end()) {
      running_.push_back({span, std::async(std::launch::deferred, [section = *same] { return section; })});
      continue;
    }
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
  measured_.assign(sections.begin() + 1, sections.end());
  const std::string method = measuredSectionsMethod(static_cast<int>(sections.size()));
  const bool partsKnown = std::all_of(sections.begin(), sections.end(), [](const auto& s) { return s.parts.has_value(); });
  std::vector<TimeSpan> spans;
  for (const MeasuredSection& section : sections) spans.push_back(spanOf(section));
  if (videoTarget_ > 0 && partsKnown) {
    const bool h264 = settings_.format == OutputFormat::mp4;
    const std::vector<double> shares = sectionShares(index_, settings_.start, settings_.end, spans);
    return singleEstimate(videoExportBytes(sections, shares, trimSeconds, videoTarget_, h264), method);
  }
  if (settings_.format == OutputFormat::gif) {
    // A GIF's frames cost what the picture shows: each stretch of the trim
    // at the rate of the section that stands for it. Without the source's
    // index every section stands for its share of the measured seconds.
    const std::vector<double> shares = sectionShares(index_, settings_.start, settings_.end, spans);
    double bytes = 0;
    for (std::size_t i = 0; i < sections.size(); ++i) {
      bytes += sections[i].bytes / std::max(1e-9, spans[i].end - spans[i].start) * shares[i];
    }
    return singleEstimate(bytes, method);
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
                              const MeasuredSection& first, const CancelToken& cancel,
                              const std::vector<MeasuredSection>& known, std::vector<MeasuredSection>* measured) {
  ExtraSections extras(item, settings, first.start, cancel, true, known);
  SizeEstimate estimate = extras.estimate(first);
  if (measured) *measured = extras.measured();
  return estimate;
}

}  // namespace corvelo
