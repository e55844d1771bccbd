/*
 * Checks the calculated estimate against figures worked out by hand, one table for inputs that
 * give a size and one for inputs that give none. Small builders supply sources and settings with
 * fixed durations and bitrates, so each expected number can be recomputed from its row. Both
 * tables run through the same public function, and the case name is printed when a row fails.
 */
#include "engine/estimate/calculated_estimate.hpp"

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "engine/settings/test_sources.hpp"

namespace corvelo {
namespace {

using test::trimmed;

SourceFacts tenSecondVideo() {
  SourceFacts facts = test::videoSource(640, 360);
  facts.duration = 10;
  return facts;
}

// Passing nullopt for the rate or channels models a source whose audio layout is unknown.
SourceFacts audioFile(double duration, std::optional<int> rate, std::optional<int> channels) {
  SourceFacts facts = test::audioOnly("WAVE");
  facts.duration = duration;
  facts.audioRate = rate;
  facts.audioChannels = channels;
  return facts;
}

// Fixes both bitrates so the expected band follows from them alone. The trim covers the whole ten
// seconds, which makes any empty result here come from the bitrate and not from the trim.
OutputSettings customVideo(double bitrate, bool mute) {
  OutputSettings settings = trimmed(OutputFormat::mp4, 0, 10);
  settings.videoBitrateMode = "custom";
  settings.videoBitrate = bitrate;
  settings.audioBitrate = 128'000;
  settings.mute = mute;
  return settings;
}

TEST(CalculatedEstimate, FiguresPerFormatFamily) {
  const SourceFacts wavSource = audioFile(10, 48'000, 2);
  // Both overrides differ from the 48,000 Hz stereo source, so 10 × 44,100 × 1 × 2 = 882,000 bytes
  // shows that the settings win over the source.
  OutputSettings monoAt44k = trimmed(OutputFormat::wav, 0, 10);
  monoAt44k.audioSampleRate = 44'100;
  monoAt44k.audioChannels = 1;
  // 60 × 128,000 ÷ 8 = 960,000 bytes, plus 1,024 for the container. Low and high are equal because
  // compressed audio gets a single figure.
  OutputSettings mp3 = trimmed(OutputFormat::mp3, 0, 60);
  mp3.audioBitrate = 128'000;
  // No audio bitrate is set in the m4a case, so the source's own 96,000 is used: 120,000 bytes
  // plus 1,024.
  SourceFacts measuredAudio = audioFile(10, 44'100, 2);
  measuredAudio.audioBitrate = 96'000;
  // Asks for sound but has none to encode, so it must give the same band as the muted case.
  SourceFacts silentVideo = tenSecondVideo();
  silentVideo.audio = false;

  struct Case {
    const char* name;
    SourceFacts item;
    OutputSettings settings;
    double low, high;
    const char* method;
  };
  const Case cases[] = {
      // 10 s × 48000 samples × 2 channels × 2 bytes = 1,920,000.
      {"wav at the source rate", wavSource, trimmed(OutputFormat::wav, 0, 10), 1'920'044, 1'921'024, kWavMethod},
      {"wav with its own rate and channels", wavSource, monoAt44k, 882'044, 883'024, kWavMethod},
      // A partial sample counts whole: 0.5 s × 44100 = 22050 exactly, 0.50001 s adds one.
      {"wav rounds samples up", measuredAudio, trimmed(OutputFormat::wav, 2, 2.50001), 88'248, 89'228, kWavMethod},
      {"mp3 at 128 kb/s", audioFile(60, 44'100, 2), mp3, 961'024, 961'024, kAudioBitrateMethod},
      {"m4a at the measured source bitrate", measuredAudio, trimmed(OutputFormat::m4a, 0, 10), 121'024, 121'024,
       kAudioBitrateMethod},
      {"ogg at the default bitrate", audioFile(10, std::nullopt, std::nullopt), trimmed(OutputFormat::ogg, 0, 10),
       161'024, 161'024, kAudioBitrateMethod},
      // x = 10 × (3,836,160 + 128,000) ÷ 8 = 4,955,200.
      {"mp4 with sound", tenSecondVideo(), customVideo(3'836'160, false), 3'221'904, 6'693'616, kVideoBitrateMethod},
      // x = 10 × 3,836,160 ÷ 8 = 4,795,200.
      {"mp4 muted", tenSecondVideo(), customVideo(3'836'160, true), 3'117'904, 6'477'616, kVideoBitrateMethod},
      {"mp4 of a silent video", silentVideo, customVideo(3'836'160, false), 3'117'904, 6'477'616,
       kVideoBitrateMethod},
  };
  for (const Case& c : cases) {
    const std::optional<SizeEstimate> estimate = calculatedEstimate(c.item, c.settings);
    // Has to be an ASSERT: the next line dereferences the estimate, which is undefined when it is
    // empty.
    ASSERT_TRUE(estimate) << c.name;
    EXPECT_EQ(*estimate, (SizeEstimate{c.low, c.high, c.method})) << c.name;
  }
}

// The first six rows fail on the trim itself. The rest have a valid trim and fail later, on the
// bitrate, the missing rate or a format without a formula.
TEST(CalculatedEstimate, NothingWithoutAUsableTrimOrFormula) {
  const SourceFacts video = tenSecondVideo();
  // Only the rate is missing; a known channel count is not enough for the PCM formula.
  const SourceFacts unknownLayout = audioFile(10, std::nullopt, 2);
  struct Case {
    const char* name;
    SourceFacts item;
    OutputSettings settings;
  };
  const Case cases[] = {
      {"ends 0.06 s past the source", video, trimmed(OutputFormat::webm, 0, 10.06)},
      {"starts before 0", video, trimmed(OutputFormat::webm, -0.5, 4)},
      {"empty trim", video, trimmed(OutputFormat::webm, 4, 4)},
      {"reversed trim", video, trimmed(OutputFormat::webm, 5, 4)},
      {"unbounded end", video, trimmed(OutputFormat::webm, 0, INFINITY)},
      {"no end", video, trimmed(OutputFormat::webm, 0, NAN)},
      {"refused video bitrate", video, customVideo(1'000, false)},
      {"wav without the source rate", unknownLayout, trimmed(OutputFormat::wav, 0, 10)},
      {"image output", video, trimmed(OutputFormat::png, 0, 10)},
      {"gif output", video, trimmed(OutputFormat::gif, 0, 10)},
  };
  for (const Case& c : cases) EXPECT_FALSE(calculatedEstimate(c.item, c.settings)) << c.name;

  // Within the 0.05 s tolerance the estimate is still given.
  EXPECT_TRUE(calculatedEstimate(video, trimmed(OutputFormat::webm, 0, 10.04)));
}

}  // namespace
}  // namespace corvelo
