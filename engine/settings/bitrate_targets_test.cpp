/*
 * Checks the order in which video and audio bitrates are chosen, the edges of the accepted ranges
 * and the messages of refused settings. The tables pair a source built by measured with settings,
 * mostly from at720, so a row differs from its neighbours only in what it tests. Expected numbers
 * are written out rather than computed, so a change to the quality formula or its constants shows
 * up here.
 */
#include "engine/settings/bitrate_targets.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "engine/failure.hpp"
#include "engine/settings/test_sources.hpp"

namespace corvelo {
namespace {

using test::videoSource;

// The 1920 × 1080 size matters to the quality rule, which takes its pixel count from the output
// geometry derived from this source.
SourceFacts measured(std::optional<std::int64_t> videoBitrate, std::optional<std::int64_t> audioBitrate) {
  SourceFacts facts = videoSource(1920, 1080);
  facts.videoBitrate = videoBitrate;
  facts.audioBitrate = audioBitrate;
  return facts;
}

// 1280 × 720 output of a 1920 × 1080 source.
OutputSettings at720(double quality, std::optional<std::string> mode,
                     std::optional<double> bitrate = std::nullopt) {
  OutputSettings settings;
  settings.format = OutputFormat::mp4;
  // Only the width is set, so the height follows the source's shape: 1280 × 1080 / 1920 = 720.
  settings.resizeMode = "width";
  settings.width = 1280;
  settings.quality = quality;
  settings.videoBitrateMode = mode;
  settings.videoBitrate = bitrate;
  return settings;
}

TEST(VideoBitrateFor, CustomSourceOrQualityRule) {
  const std::string refused = "Video bitrate must be between 40 and 20000 kb/s.";
  struct Case {
    const char* name;
    std::optional<std::int64_t> source;
    OutputSettings settings;
    // A number is the expected bitrate; a string is the expected text of the Failure.
    std::variant<std::int64_t, std::string> expected;
  };
  // All rows that reach the quality rule share 1280 × 720 × 30 = 27648000 as a base. Quality 1
  // multiplies it by 0.015022, giving 415328.256, rounded to 415328; quality 100 multiplies it by
  // 0.235, giving 6497280.
  const Case cases[] = {
      {"custom", 5'000'000, at720(75, "custom", 1'000'000), std::int64_t{1'000'000}},
      {"custom lowest", std::nullopt, at720(75, "custom", 40'000), std::int64_t{40'000}},
      {"custom highest", std::nullopt, at720(75, "custom", 20'000'000), std::int64_t{20'000'000}},
      {"custom too low", std::nullopt, at720(75, "custom", 39'999), refused},
      {"custom too high", std::nullopt, at720(75, "custom", 20'000'001), refused},
      {"custom fraction", std::nullopt, at720(75, "custom", 1'000'000.5), refused},
      {"custom missing", std::nullopt, at720(75, "custom"), refused},
      {"original uses the source", 2'500'000, at720(75, "original"), std::int64_t{2'500'000}},
      {"absent mode uses the source", 2'500'000, at720(75, std::nullopt), std::int64_t{2'500'000}},
      {"quality mode ignores the source", 2'500'000, at720(75, "quality"), std::int64_t{3'836'160}},
      {"source below range", 30'000, at720(75, std::nullopt), std::int64_t{3'836'160}},
      {"source above range", 25'000'000, at720(75, std::nullopt), std::int64_t{3'836'160}},
      {"unknown source", std::nullopt, at720(75, std::nullopt), std::int64_t{3'836'160}},
      {"quality 1", std::nullopt, at720(1, "quality"), std::int64_t{415'328}},
      {"quality 100", std::nullopt, at720(100, "quality"), std::int64_t{6'497'280}},
      {"bad quality", std::nullopt, at720(0, "quality"), std::string("Quality must be between 1 and 100.")},
      {"bad geometry", std::nullopt, [] {
         // The mode has to be "quality" here: a custom or usable measured rate returns before the
         // geometry is worked out, and the odd width would go unnoticed.
         OutputSettings s = at720(75, "quality");
         s.width = 1281;
         return s;
       }(),
       std::string("Video dimensions must be even numbers.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SourceFacts source = measured(c.source, std::nullopt);
    if (const auto* bitrate = std::get_if<std::int64_t>(&c.expected)) {
      EXPECT_EQ(videoBitrateFor(source, c.settings), *bitrate);
    } else {
      try {
        videoBitrateFor(source, c.settings);
        // Reached only when the call returns normally, so a setting that is wrongly accepted fails
        // the row instead of passing silently.
        ADD_FAILURE() << "no failure";
      } catch (const Failure& failure) {
        EXPECT_EQ(failure.what(), std::get<std::string>(c.expected));
      }
    }
  }
}

TEST(VideoBitrateFor, QualityRuleIsClamped) {
  OutputSettings tiny = at720(1, "quality");
  // With "both" the height is taken from the settings too, which lets the test reach sizes far
  // from the source's shape.
  tiny.resizeMode = "both";
  tiny.width = 16;
  tiny.height = 16;
  // The formula gives only about 115 here (16 × 16 × 30 × 0.015022), so the result is the lower
  // limit.
  EXPECT_EQ(videoBitrateFor(measured(std::nullopt, std::nullopt), tiny), 40'000);

  OutputSettings huge = at720(100, "quality");
  huge.resizeMode = "both";
  huge.width = 7680;
  huge.height = 3124;
  // Unclamped, this would be 7680 × 3124 × 30 × 0.235, about 169 million.
  EXPECT_EQ(videoBitrateFor(measured(std::nullopt, std::nullopt), huge), 20'000'000);
}

TEST(AudioBitrateFor, ChosenThenMeasuredThenDefault) {
  struct Case {
    std::optional<double> chosen;
    std::optional<std::int64_t> source;
    double expected;
  };
  // The measured rates sit on and just outside the limits: 16000 and 320000 are kept, while 15999
  // and 400000 give the default rather than the nearest limit.
  const Case cases[] = {
      {96'000, 192'000, 96'000},
      {500'000, 192'000, 500'000},  // passed on as chosen; the transcoder refuses it
      {std::nullopt, 192'000, 192'000},
      {std::nullopt, 16'000, 16'000},
      {std::nullopt, 320'000, 320'000},
      {std::nullopt, 400'000, 128'000},
      {std::nullopt, 15'999, 128'000},
      {std::nullopt, std::nullopt, 128'000},
  };
  for (const Case& c : cases) {
    OutputSettings settings;
    settings.audioBitrate = c.chosen;
    // In the failure message, -1 stands for an absent value.
    EXPECT_EQ(audioBitrateFor(measured(std::nullopt, c.source), settings), c.expected)
        << "chosen " << c.chosen.value_or(-1) << ", source " << c.source.value_or(-1);
  }
}

}  // namespace
}  // namespace corvelo
