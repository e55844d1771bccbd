#pragma once
// The estimate measured by encoding short sections of the trim and scaling
// their bytes per second to the whole trim.
#include <future>
#include <optional>
#include <vector>

#include "engine/dispatch/conversion.hpp"
#include "engine/estimate/measured_section.hpp"
#include "engine/estimate/size_estimate.hpp"
#include "engine/estimate/source_video_index.hpp"
#include "engine/settings/output_settings.hpp"
#include "engine/transcode/cancel_token.hpp"

namespace corvelo {

// The measured section of an encoded file: its parts are read for the
// video formats, whose key frames and rate control a longer export has
// differently.
MeasuredSection measuredSection(double start, double end, const ConversionResult& encoded, OutputFormat format);

// The size of a video export of `trimSeconds` from its measured sections,
// encoded at `targetBitsPerSecond`, each section standing for `shares`
// seconds of the export (see sectionShares). A section's pictures count
// with two corrections:
// - where the section reaches 35 % of its target or more (and no more than
//   three times it), the encoder is held by its target there: that stretch
//   of the export is the target's size (a short encode starts with its rate
//   control unsettled, over or under);
// - elsewhere the picture needs less than the target, or the target is
//   below what the encoder can make: the section's key frame counted as
//   often as the export has them (one every two seconds), not once per
//   section, and its other frames at the size of its typical one
//   (`typicalFrameCounts`, for H.264) or at their mean (VP9).
// The sound and the container's tables scale with the length; what a file
// has once (headers, the encoder's note in its first frame) counts once.
double videoExportBytes(const std::vector<MeasuredSection>& sections, const std::vector<double>& shares,
                        double trimSeconds, double targetBitsPerSecond, bool typicalFrameCounts);

inline constexpr double kWholeTrimSeconds = 4;  // trims up to this long are encoded whole
inline constexpr int kMaxMeasuredSections = 3;

// The further sections measured after the preview's section starting at
// `firstStart`, in order of time: 1 s long for "gif", 0.75 s otherwise,
// chosen among the trim start, the middle and the end, each skipped when a
// held section starts less than half a length away; at most 3 sections in
// all. When more candidates remain than sections, the most telling go first
// (see mostTellingCandidate), so a trim's far end or a stretch unlike the
// others is not left out. A candidate moves back to a key frame of the
// index up to 2 s before it (see sectionStartNear).
std::vector<TimeSpan> measuredSectionPlan(OutputFormat format, double start, double end, double firstStart,
                                          const SourceVideoIndex& index = {});

// The sections of measuredSectionPlan for a first section starting at
// `firstStart`, encoded through the dispatcher on threads of their own from
// construction on, so a caller can encode the first section meanwhile: short
// encodes leave cores idle while they start and drain. Destroying it stops
// the encodes still running and waits for them.
class ExtraSections {
 public:
  // With `run` false nothing is encoded: the estimate is the first
  // section's alone, and `refinable` says whether the others would add to it.
  // A planned section found among `known` (measured before with the same
  // settings but another trim) is taken as it is instead of encoded again.
  ExtraSections(const ConversionSource& item, const OutputSettings& settings, double firstStart,
                const CancelToken& cancel, bool run = true, const std::vector<MeasuredSection>& known = {});
  ~ExtraSections();
  ExtraSections(const ExtraSections&) = delete;
  ExtraSections& operator=(const ExtraSections&) = delete;

  // Trims of 4 s or less: the first section's bytes, which cover the whole
  // trim. Longer trims: the bytes per second of the first section and the
  // extra ones, times the trim length. Fails with the first failing
  // section's sentence, or Cancelled once `cancel` is raised.
  SizeEstimate estimate(const MeasuredSection& first);

  // Sections beyond the first were planned but not run.
  bool refinable() const { return refinable_; }

  // The extra sections the last estimate used, measured or known.
  const std::vector<MeasuredSection>& measured() const { return measured_; }

 private:
  struct Running {
    TimeSpan span;
    std::future<MeasuredSection> section;
  };
  const OutputSettings& settings_;
  double videoTarget_ = 0;  // bits per second of a video output
  SourceVideoIndex index_;
  CancelToken cancel_;
  CancelToken stop_;  // raised by `cancel_`, or when this is destroyed
  int subscription_ = 0;
  std::vector<Running> running_;
  std::vector<MeasuredSection> measured_;
  bool refinable_ = false;
};

// ExtraSections started and read at once: for a first section already
// encoded. `known` and `measured` as for ExtraSections.
SizeEstimate measuredEstimate(const ConversionSource& item, const OutputSettings& settings,
                              const MeasuredSection& first, const CancelToken& cancel,
                              const std::vector<MeasuredSection>& known = {},
                              std::vector<MeasuredSection>* measured = nullptr);

}  // namespace corvelo
