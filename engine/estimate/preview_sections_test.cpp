#include "engine/estimate/preview_sections.hpp"

#include <ostream>

#include <gtest/gtest.h>

#include "engine/estimate/source_video_index.hpp"
#include "engine/estimate/measured_estimate.hpp"

namespace corvelo {

std::ostream& operator<<(std::ostream& out, const TimeSpan& span) {
  return out << span.start << "–" << span.end;
}

namespace {

using Spans = std::vector<TimeSpan>;

TEST(MeasuredSectionPlan, TwentySecondTrimAroundThePreviewSection) {
  // Preview at 8 s: the first section is 8–10; the start 0, the middle
  // (20 − 0.75) ÷ 2 = 9.625 and the end 19.25 are all at least 0.375 from
  // every held start. Two fit: the end, farthest from 8, then the start,
  // so the sections spread over the whole trim.
  const TimeSpan atEight = previewSection(OutputFormat::webm, 0, 20, 8);
  EXPECT_EQ(atEight, (TimeSpan{8, 10}));
  EXPECT_EQ(measuredSectionPlan(OutputFormat::webm, 0, 20, atEight.start), (Spans{{0, 0.75}, {19.25, 20}}));

  // Preview at the start: 0–2 first, so the start candidate is skipped and
  // the end one is measured.
  const TimeSpan atStart = previewSection(OutputFormat::webm, 0, 20, 0);
  EXPECT_EQ(atStart, (TimeSpan{0, 2}));
  EXPECT_EQ(measuredSectionPlan(OutputFormat::webm, 0, 20, atStart.start), (Spans{{9.625, 10.375}, {19.25, 20}}));
}

TEST(MeasuredSectionPlan, SkipsCandidatesCloseToAHeldStart) {
  struct Case {
    const char* name;
    OutputFormat format;
    double start, end, firstStart;
    Spans plan;
  };
  const Case cases[] = {
      // GIF sections last 1 s, so the middle is (2 + 12 − 1) ÷ 2 = 6.5.
      {"gif", OutputFormat::gif, 2, 12, 9, {{2, 3}, {6.5, 7.5}}},
      // 0.374 from the start: too close (< 0.375); the middle and end remain.
      {"first just after the start", OutputFormat::mp4, 0, 10, 0.374, {{4.625, 5.375}, {9.25, 10}}},
      // 0.375 away is far enough, but the middle and the end lie farther from it.
      {"first at half a length", OutputFormat::mp4, 0, 10, 0.375, {{4.625, 5.375}, {9.25, 10}}},
      // All three are free: the far end first, then the start over the middle.
      {"first late", OutputFormat::mp4, 0, 10, 6, {{0, 0.75}, {9.25, 10}}},
      // The first section sits on the middle candidate.
      {"first in the middle", OutputFormat::mp3, 0, 10, 4.7, {{0, 0.75}, {9.25, 10}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(measuredSectionPlan(c.format, c.start, c.end, c.firstStart), c.plan) << c.name;
  }
}

TEST(PreviewSection, AroundThePositionWithinTheTrim) {
  struct Case {
    const char* name;
    OutputFormat format;
    double start, end, position;
    TimeSpan section;
  };
  const Case cases[] = {
      {"video, short trim taken whole", OutputFormat::mp4, 1, 4, 2.5, {1, 4}},
      {"video, position near the end", OutputFormat::webm, 0, 20, 19.5, {18, 20}},
      {"video, position before the trim", OutputFormat::mp4, 5, 20, 1, {5, 7}},
      {"gif, short trim taken whole", OutputFormat::gif, 0, 4, 3, {0, 4}},
      {"gif, one second", OutputFormat::gif, 0, 20, 7, {7, 8}},
      {"gif, near the end", OutputFormat::gif, 0, 20, 19.9, {19, 20}},
      {"audio up to 5 s taken whole", OutputFormat::ogg, 1, 6, 4, {1, 6}},
      {"audio, five seconds", OutputFormat::mp3, 0, 12, 3, {3, 8}},
      // Held 2 s before the end, so the section is shorter than five seconds.
      {"audio near the end", OutputFormat::wav, 0, 12, 11, {10, 12}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(previewSection(c.format, c.start, c.end, c.position), c.section) << c.name;
  }
}

TEST(AudioPreviewSection, FiveSecondsHeldBeforeTheEnd) {
  EXPECT_EQ(audioPreviewSection(0, 4, 3), (TimeSpan{0, 4}));
  EXPECT_EQ(audioPreviewSection(0, 12, 3), (TimeSpan{3, 8}));
  EXPECT_EQ(audioPreviewSection(0, 12, 11), (TimeSpan{7, 12}));
  EXPECT_EQ(audioPreviewSection(2, 12, 0), (TimeSpan{2, 7}));

  // A 12 s trim estimates 12 ÷ 5 of the section's bytes.
  EXPECT_EQ(audioPreviewEstimate(0, 12, 50'000), (SizeEstimate{120'000, 120'000, kAudioSectionMethod}));
  EXPECT_EQ(audioPreviewEstimate(1, 6, 50'000), (SizeEstimate{50'000, 50'000, kAudioExactMethod}));
}

}  // namespace
}  // namespace corvelo

namespace corvelo {
namespace {

TEST(MeasuredSectionPlan, SectionsMoveBackToAKeyFrameWithinTwoSeconds) {
  // Key frames at 0, 3.733 and 7.4 of a 10 s clip; preview at the start.
  const std::vector<double> keys{0, 3.733, 7.4};
  const std::vector<TimeSpan> plan = measuredSectionPlan(OutputFormat::mp4, 0, 10, 0, {keys, {}});
  const std::vector<TimeSpan> expected{{3.743, 4.493}, {7.41, 8.16}};
  ASSERT_EQ(plan.size(), expected.size());
  for (std::size_t i = 0; i < plan.size(); ++i) {
    EXPECT_NEAR(plan[i].start, expected[i].start, 1e-9);
    EXPECT_NEAR(plan[i].end, expected[i].end, 1e-9);
  }
  // Never before the trim start, nor more than 2 s back.
  EXPECT_DOUBLE_EQ(sectionStartNear(keys, 4.625, 4, 2), 4.625);
  EXPECT_DOUBLE_EQ(sectionStartNear(keys, 9.5, 0, 2), 9.5);
  EXPECT_DOUBLE_EQ(sectionStartNear({}, 5, 0, 2), 5);
  // A start on a key frame stays where it is.
  EXPECT_DOUBLE_EQ(sectionStartNear(keys, 3.733, 0, 2), 3.733);
}

}  // namespace
}  // namespace corvelo
