/*
 * Pins down the choice rules at their edges: ties, unlisted rates, fractional and NaN requests,
 * and the 32 kHz limit. Settings and source facts are filled in by hand, so no media is decoded.
 * Where a refusal is expected, the call is followed by an added failure that is reached only if
 * nothing was thrown, and the catch then compares the exact message.
 */
#include "engine/mp3/mp3_choices.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/failure.hpp"

namespace corvelo {
namespace {

TEST(Mp3Choices, BitrateIsTheNearestOfferedRateWithTiesGoingDown) {
  // Besides the ties, the cases cover both ends of the table: 16 kb/s rises to 32 and 1411.2 kb/s
  // drops to 320. The pair 104000 and 104001 shows the switch just past the midpoint of 96 and
  // 112.
  const struct {
    double bitsPerSecond;
    int expected;
  } cases[] = {
      {150000, 160}, {144000, 128},  // 144 lies halfway between 128 and 160
      {128000, 128}, {36000, 32},    // 36 lies halfway between 32 and 40
      {16000, 32},   {320000, 320}, {1411200, 320}, {100000, 96}, {104000, 96}, {104001, 112},
  };
  for (const auto& c : cases) EXPECT_EQ(nearestMp3Bitrate(c.bitsPerSecond), c.expected) << c.bitsPerSecond;
}

TEST(Mp3Choices, SampleRateKeepsAnAcceptedSourceRateElseFallsBackTo48000) {
  SourceFacts item;
  OutputSettings settings;
  item.audioRate = 22050;
  EXPECT_EQ(mp3SampleRate(item, settings, 44100), 22050);
  // The decoded rate of 44100 Hz is acceptable here but must not be used, because it stands in
  // only for an unknown source rate.
  item.audioRate = 96000;
  EXPECT_EQ(mp3SampleRate(item, settings, 44100), 48000);
  item.audioRate.reset();
  EXPECT_EQ(mp3SampleRate(item, settings, 11025), 11025);  // the decoded rate stands in
  EXPECT_EQ(mp3SampleRate(item, settings, 88200), 48000);
  // A requested rate outranks both the source and the decoded rate.
  settings.audioSampleRate = 16000;
  EXPECT_EQ(mp3SampleRate(item, settings, 44100), 16000);

  // The encoder knows no other rates, so a requested one must be among them.
  for (const double bad : {96000.0, 44100.5, 0.0, std::numeric_limits<double>::quiet_NaN()}) {
    // 44100.5 would pass if it were cut to an int before the check, and NaN compares unequal to
    // every entry.
    settings.audioSampleRate = bad;
    try {
      mp3SampleRate(item, settings, 44100);
      ADD_FAILURE() << bad << " accepted";
    } catch (const Failure& failure) {
      EXPECT_STREQ(failure.what(), "Unsupported audio sample rate.");
    }
  }
}

TEST(Mp3Choices, ChannelsAreMonoOrStereoOnly) {
  OutputSettings settings;
  EXPECT_EQ(mp3Channels(settings, 1), 1);
  EXPECT_EQ(mp3Channels(settings, 2), 2);
  settings.audioChannels = 2;
  // Six decoded channels are no obstacle once stereo is requested.
  EXPECT_EQ(mp3Channels(settings, 6), 2);
  // The first pair has no request, so the six decoded channels are refused; in the others the
  // request is refused although two decoded channels would do.
  for (const auto& [requested, decoded] : {std::pair<std::optional<double>, int>{std::nullopt, 6}, {3.0, 2},
                                           {1.5, 2}, {std::numeric_limits<double>::quiet_NaN(), 2}}) {
    settings.audioChannels = requested;
    try {
      mp3Channels(settings, decoded);
      ADD_FAILURE() << "accepted " << decoded;
    } catch (const Failure& failure) {
      EXPECT_STREQ(failure.what(), "Choose mono or stereo for MP3 output.");
    }
  }
}

TEST(Mp3Choices, HighBitratesNeedAtLeast32kHz) {
  // Both limits are inclusive: 160 kb/s is allowed below 32 kHz, and 32000 Hz itself already takes
  // 320 kb/s.
  EXPECT_NO_THROW(checkMp3RateAndBitrate(22050, 160));
  EXPECT_NO_THROW(checkMp3RateAndBitrate(32000, 320));
  try {
    checkMp3RateAndBitrate(22050, 192);
    ADD_FAILURE();
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(),
                 "MP3 below 32 kHz requires a bitrate of 160 kb/s or less. Choose a lower bitrate or higher "
                 "sample rate.");
  }
}

TEST(Mp3Choices, OnlySwitchedOnLayersCount) {
  OutputSettings settings;
  EXPECT_FALSE(hasEnabledLayer(settings));
  // An empty list is a different state from an absent one, yet gives the same answer.
  settings.layers = std::vector<nlohmann::json>{};
  EXPECT_FALSE(hasEnabledLayer(settings));
  settings.layers->push_back({{"kind", "text"}, {"enabled", false}});
  EXPECT_FALSE(hasEnabledLayer(settings));
  // One enabled layer is enough, even behind a disabled one.
  settings.layers->push_back({{"kind", "audio"}, {"enabled", true}});
  EXPECT_TRUE(hasEnabledLayer(settings));
  settings.layers = std::vector<nlohmann::json>{{{"kind", "text"}}};  // on unless it says otherwise
  EXPECT_TRUE(hasEnabledLayer(settings));
}

}  // namespace
}  // namespace corvelo
