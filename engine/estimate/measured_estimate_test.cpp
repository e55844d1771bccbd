#include "engine/estimate/measured_estimate.hpp"

#include <gtest/gtest.h>

#include "engine/estimate/section_encode.hpp"
#include "engine/estimate/section_shares.hpp"
#include "engine/failure.hpp"
#include "engine/probe/source_probe.hpp"
#include "engine/probe/test_media.hpp"
#include "engine/settings/test_sources.hpp"
#include "engine/settings/default_settings.hpp"

namespace corvelo {
namespace {

using test::trimmed;

// Unreadable bytes: any attempt to encode them fails.
ConversionSource unreadableVideo() {
  ConversionSource item;
  item.facts.kind = SourceKind::video;
  item.facts.inputFormat = "MP4";
  item.facts.duration = 30;
  item.facts.width = 320;
  item.facts.height = 240;
  item.file = test::mediaFile("x.mp4", Bytes{'n', 'o', 'p', 'e'});
  return item;
}

// A probed source with its default settings in `format`, trimmed to 0–20 s.
struct Probed {
  ConversionSource item;
  OutputSettings settings;
};
Probed probedForTwentySeconds(const Bytes& bytes, const std::string& name, const std::string& type,
                              OutputFormat format) {
  const ProbedSource probed = probeSource(test::mediaFile(name, bytes, type));
  OutputSettings settings = settingsForNewItem(probed.facts).settings;
  settings.format = format;
  settings.start = 0;
  settings.end = 20;
  return {{probed.facts, probed.file}, settings};
}

TEST(MeasuredEstimate, ShortTrimIsTheFirstSectionItself) {
  // 3 s: the first section is the whole trim, nothing more is encoded.
  const SizeEstimate estimate =
      measuredEstimate(unreadableVideo(), trimmed(OutputFormat::mp4, 2, 5), {2, 5, 123'456}, CancelToken());
  EXPECT_EQ(estimate, (SizeEstimate{123'456, 123'456, kFullClipMethod}));
}

TEST(MeasuredEstimate, LongerTrimStopsWhenCancelledOrFailing) {
  const OutputSettings settings = trimmed(OutputFormat::mp4, 0, 20);
  CancelToken raised;
  raised.cancel();
  EXPECT_THROW(measuredEstimate(unreadableVideo(), settings, {8, 10, 1000}, raised), Cancelled);
  EXPECT_THROW(measuredEstimate(unreadableVideo(), settings, {8, 10, 1000}, CancelToken()), Failure);
}

// WAV sections have a size known to the sample, so the scaling can be
// checked exactly: bytes = header + seconds × 48000 × 2 channels × 2 bytes.
TEST(MeasuredEstimate, ScalesTheSectionsBytesPerSecondToTheTrim) {
  test::TestFolder folder;
  const Bytes wav =
      test::makeMedia(folder, "tone.wav", "-f lavfi -i sine=f=440:r=48000:d=20 -ac 2 -c:a pcm_s16le");
  ASSERT_FALSE(wav.empty());
  const auto [item, settings] = probedForTwentySeconds(wav, "tone.wav", "audio/wav", OutputFormat::wav);

  const ConversionResult first = encodeSection(item, settings, 8, 10, CancelToken());
  constexpr double bytesPerSecond = 48'000 * 2 * 2;
  const double header = static_cast<double>(first.bytes) - 2 * bytesPerSecond;
  ASSERT_GE(header, 44);

  std::vector<MeasuredSection> measured;
  const SizeEstimate estimate =
      measuredEstimate(item, settings, {8, 10, static_cast<double>(first.bytes)}, CancelToken(), {}, &measured);
  // Sections 8–10, 0–0.75 and 9.625–10.375: 3.5 s of sound and three headers.
  const double expected = (3.5 * bytesPerSecond + 3 * header) / 3.5 * 20;
  EXPECT_DOUBLE_EQ(estimate.low, expected);
  EXPECT_EQ(estimate.high, estimate.low);
  EXPECT_EQ(estimate.method, "Measured 3 encoded sections · approximate; scene complexity varies");
  ASSERT_EQ(measured.size(), 2u);

  // Sections measured before with the same settings are taken as they are:
  // nothing is encoded, so even a source that cannot be read gives the same.
  ConversionSource unreadable = item;
  unreadable.file = test::mediaFile("tone.wav", Bytes{'n', 'o', 'p', 'e'}, "audio/wav");
  EXPECT_EQ(measuredEstimate(unreadable, settings, {8, 10, static_cast<double>(first.bytes)}, CancelToken(), measured),
            estimate);
}

// The extra sections run while the caller encodes the first: a cancellation
// raised meanwhile reaches them, and leaving without reading them stops them.
TEST(MeasuredEstimate, ExtraSectionsRunningAlongsideStopWhenCancelledOrLeft) {
  test::TestFolder folder;
  const Bytes clip = test::makeMedia(folder, "clip.mp4",
                                     "-f lavfi -i testsrc2=size=1280x720:rate=30 -t 20 -c:v libx264 -preset ultrafast");
  ASSERT_FALSE(clip.empty());
  const auto [item, settings] = probedForTwentySeconds(clip, "clip.mp4", "video/mp4", OutputFormat::webm);

  CancelToken cancel;
  ExtraSections running(item, settings, 8, cancel);
  cancel.cancel();
  EXPECT_THROW(running.estimate({8, 10, 1000}), Cancelled);

  { ExtraSections left(item, settings, 8, CancelToken()); }  // returns once they have stopped
}

}  // namespace
}  // namespace corvelo

namespace corvelo {
namespace {

// A section of `seconds` at 30 frames per second whose first frame is a key
// frame of `key` bytes and the others `other` bytes each, with 16 KB of sound
// per second, 10 bytes of container tables a frame and 1 KB of headers.
std::vector<double> byLength(const std::vector<MeasuredSection>& sections);

MeasuredSection videoSection(double start, double seconds, double key, double other) {
  SectionParts parts;
  parts.keyFrames = key;
  parts.keyFrameCount = 1;
  parts.otherFrameCount = static_cast<int>(seconds * 30) - 1;
  parts.otherFrames = other * parts.otherFrameCount;
  parts.otherFrameMedian = other;
  parts.audio = 16'000 * seconds;
  parts.packets = static_cast<int>(seconds * 30);
  parts.containerPerPacket = 10;
  parts.once = 1'000;
  const double bytes = parts.keyFrames + parts.otherFrames + parts.audio + parts.once + 10 * parts.packets;
  return {start, start + seconds, bytes, parts};
}

std::vector<double> byLength(const std::vector<MeasuredSection>& sections) {
  std::vector<TimeSpan> spans;
  for (const MeasuredSection& section : sections) spans.push_back({section.start, section.end});
  return sectionShares({}, 0, 20, spans);
}

TEST(VideoExportBytes, ATargetThatHoldsTheEncoderGivesTheTargetsSize) {
  // 1 Mb/s: sections over and under the target (a short encode settling)
  // stand for the target's 125,000 bytes per second.
  const std::vector<MeasuredSection> sections{videoSection(8, 2, 60'000, 3'000), videoSection(0, 0.75, 60'000, 2'000),
                                              videoSection(9.625, 0.75, 60'000, 8'000)};
  const double perSecond = 125'000 + 16'000 + 300;
  EXPECT_NEAR(videoExportBytes(sections, byLength(sections), 20, 1'000'000, true), perSecond * 20 + 1'000, 100);

  // A fresh start far under its target whose frames still grow (libvpx's
  // first second) is held too; one whose frames stay flat is not.
  std::vector<MeasuredSection> slowStart{videoSection(8, 2, 60'000, 3'000), videoSection(0, 0.75, 20'000, 500)};
  slowStart[1].parts->growth = 6;
  EXPECT_NEAR(videoExportBytes(slowStart, byLength(slowStart), 20, 1'000'000, false), perSecond * 20 + 1'000, 100);
  slowStart[1].parts->growth = 1.2;
  EXPECT_LT(videoExportBytes(slowStart, byLength(slowStart), 20, 1'000'000, false), 0.9 * (perSecond * 20 + 1'000));
}

TEST(VideoExportBytes, ASimplePictureCountsItsKeyFramesAsOftenAsTheExportHasThem) {
  // A still scene: 20 KB key frames and 100-byte others, far under 8 Mb/s.
  // The export has one key frame every 2 s, not one per section.
  const std::vector<MeasuredSection> sections{videoSection(8, 2, 20'000, 100), videoSection(0, 0.75, 20'000, 100),
                                              videoSection(9.625, 0.75, 20'000, 100)};
  const double perSecond = 20'000 / 2.0 + 100 * 29.5 + 16'000 + 300;
  const std::vector<double> shares = byLength(sections);
  EXPECT_NEAR(videoExportBytes(sections, shares, 20, 8'000'000, true), perSecond * 20 + 1'000, 20 * 100);
  // A target far below what the encoder makes of it does not hold it either.
  EXPECT_NEAR(videoExportBytes(sections, shares, 20, 8'000, false), perSecond * 20 + 1'000, 20 * 100);

  // Costly frames after the key frame: H.264 counts the typical frame, VP9 the mean.
  std::vector<MeasuredSection> refined = sections;
  for (MeasuredSection& section : refined) section.parts->otherFrames *= 3;
  EXPECT_NEAR(videoExportBytes(refined, shares, 20, 8'000'000, true), perSecond * 20 + 1'000, 20 * 100);
  EXPECT_NEAR(videoExportBytes(refined, shares, 20, 8'000'000, false), (perSecond + 2 * 100 * 29.5) * 20 + 1'000,
              20 * 200);
}

TEST(VideoExportBytes, ShortVp9SectionsCountTheRefinementTheyStopBefore) {
  // libvpx from a fresh start: a key frame, 100-byte frames for 0.75 s, then
  // 1,000-byte frames while it refines the picture. The export does that
  // after each key frame: a 0.75 s section alone would miss it.
  auto freshStart = [](double start, double seconds) {
    MeasuredSection section = videoSection(start, seconds, 20'000, 0);
    SectionParts& parts = *section.parts;
    for (int frame = 1; frame <= parts.otherFrameCount; ++frame) parts.otherFrameSizes.push_back(frame < 23 ? 100 : 1'000);
    for (const int size : parts.otherFrameSizes) parts.otherFrames += size;
    parts.otherFrameMedian = parts.otherFrameSizes[parts.otherFrameSizes.size() / 2];
    return section;
  };
  const std::vector<MeasuredSection> sections{freshStart(8, 2), freshStart(0, 0.75), freshStart(18, 0.75)};
  const std::vector<double> shares = byLength(sections);
  const MeasuredSection& cycle = sections[0];
  const double cyclePictures = (cycle.parts->keyFrames + cycle.parts->otherFrames) / 2;
  const double perSecond = cyclePictures + 16'000 + 300;
  EXPECT_NEAR(videoExportBytes(sections, shares, 20, 8'000'000, false), perSecond * 20 + 1'000, 20 * 200);
  // Without a section as long as the key interval there is no cycle to go by.
  std::vector<MeasuredSection> shortOnly{sections[1], sections[2]};
  EXPECT_LT(videoExportBytes(shortOnly, byLength(shortOnly), 20, 8'000'000, false), 0.7 * (perSecond * 20 + 1'000));
}

// A 20 s source at 30 frames per second, a key frame every 2 s, whose
// frames weigh 100 bytes in its still first half and 10,000 in its moving
// second half.
SourceVideoIndex stillThenMoving() {
  SourceVideoIndex index;
  for (int frame = 0; frame < 600; ++frame) {
    const double time = frame / 30.0;
    const bool key = frame % 60 == 0;
    index.packets.push_back({time, key ? 50'000 : (time < 10 ? 100 : 10'000), key});
    if (key) index.keyFrames.push_back(time);
  }
  return index;
}

TEST(SectionShares, EachStretchIsMeasuredByTheSectionsMostLikeIt) {
  const SourceVideoIndex index = stillThenMoving();
  // The preview at 8 s is still; a moving stretch is the most telling
  // further section, then the one straddling the cut.
  const std::vector<TimeSpan> plan = measuredSectionPlan(OutputFormat::mp4, 0, 20, 8, index);
  ASSERT_EQ(plan.size(), 2u);
  EXPECT_GE(plan[1].start, 10);

  // The still half is measured by the still section, the moving half by the moving one.
  const std::vector<double> shares = sectionShares(index, 0, 20, {{8, 10}, {0, 0.75}, {19.25, 20}});
  ASSERT_EQ(shares.size(), 3u);
  EXPECT_NEAR(shares[0] + shares[1], 10, 1e-9);
  EXPECT_NEAR(shares[2], 10, 1e-9);

  // The export: 10 s of 100-byte frames and 10 s at the target, not two
  // thirds of the trim at the still sections' rate.
  const std::vector<MeasuredSection> sections{videoSection(8, 2, 5'000, 100), videoSection(0, 0.75, 5'000, 100),
                                              videoSection(19.25, 0.75, 60'000, 4'000)};
  const double still = 5'000 / 2.0 + 100 * 29.5;
  const double moving = 1'000'000 / 8.0;
  EXPECT_NEAR(videoExportBytes(sections, shares, 20, 1'000'000, true), (still + moving) * 10 + 16'300 * 20 + 1'000,
              20 * 100);

  // Among alike sections each second goes to the nearest in time: a pan
  // onto finer detail costs more as it goes, which the index cannot tell.
  SourceVideoIndex even;
  for (int frame = 0; frame < 360; ++frame) even.packets.push_back({frame / 30.0, 1'000, frame % 60 == 0});
  EXPECT_EQ(sectionShares(even, 0, 12, {{8, 9}, {0, 1}, {11, 12}}), (std::vector<double>{6, 4, 2}));

  // Without an index each section stands for a share in proportion to its length.
  EXPECT_EQ(sectionShares({}, 0, 20, {{8, 10}, {0, 0.5}}), (std::vector<double>{16, 4}));
}

}  // namespace
}  // namespace corvelo
