/*
 * Exercises checkTranscodeJob from one valid job: accepted as it is, refused with the matching
 * message when a single field is spoiled and, with several fields spoiled, refused for the rule
 * checked first. goodJob supplies a fresh job each time, so no case sees the changes of another.
 */
#include "engine/transcode/transcode_job.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "engine/failure.hpp"

namespace corvelo {
namespace {

// Sets each optional field that checkTranscodeJob tests, so that the accepting test runs through
// those checks too. The cases below rely on the start of 1: an end of 1 is refused for being equal
// to it.
TranscodeJob goodJob() {
  TranscodeJob job;
  job.format = "mp4";
  job.start = 1;
  job.end = 3;
  job.width = 320;
  job.height = 240;
  job.fit = "cover";
  job.audioBitrate = 128000;
  job.audioSampleRate = 44100;
  job.audioChannels = 2;
  return job;
}

TEST(TranscodeJobCheck, AcceptsAWellFormedJob) { EXPECT_NO_THROW(checkTranscodeJob(goodJob())); }

TEST(TranscodeJobCheck, RefusesEachBrokenRuleWithItsMessage) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    // Changes a single field of a good job, which ties the expected message to that field's rule.
    std::function<void(TranscodeJob&)> breakIt;
    const char* message;
  };
  const Case cases[] = {
      {"bitrate too low", [](TranscodeJob& j) { j.audioBitrate = 15999; }, "Audio bitrate must be between 16 and 320 kb/s."},
      {"bitrate fractional", [](TranscodeJob& j) { j.audioBitrate = 64000.5; }, "Audio bitrate must be between 16 and 320 kb/s."},
      {"bitrate too high", [](TranscodeJob& j) { j.audioBitrate = 320001; }, "Audio bitrate must be between 16 and 320 kb/s."},
      {"odd rate", [](TranscodeJob& j) { j.audioSampleRate = 11025; }, "Unsupported audio sample rate."},
      {"three channels", [](TranscodeJob& j) { j.audioChannels = 3; }, "Choose mono or stereo."},
      {"negative start", [](TranscodeJob& j) { j.start = -0.1; }, "Start must be zero or greater."},
      {"start not a number", [=](TranscodeJob& j) { j.start = nan; }, "Start must be zero or greater."},
      {"end at start", [](TranscodeJob& j) { j.end = 1; }, "End must be greater than start."},
      {"end infinite", [](TranscodeJob& j) { j.end = std::numeric_limits<double>::infinity(); }, "End must be greater than start."},
      {"odd height", [](TranscodeJob& j) { j.height = 241; }, "Height must be an even integer from 2 to 7680."},
      {"height too big", [](TranscodeJob& j) { j.height = 7682; }, "Height must be an even integer from 2 to 7680."},
      {"bad fit", [](TranscodeJob& j) { j.fit = "stretch"; }, "Invalid fitting mode."},
      {"odd width", [](TranscodeJob& j) { j.width = 1281; }, "Width must be an even integer from 2 to 7680."},
      {"zero width", [](TranscodeJob& j) { j.width = 0; }, "Width must be an even integer from 2 to 7680."},
  };
  for (const Case& c : cases) {
    TranscodeJob job = goodJob();
    c.breakIt(job);
    try {
      checkTranscodeJob(job);
      // Reached only when nothing was thrown. It records the failure without leaving the function,
      // so the remaining cases still run.
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const Failure& failure) {
      EXPECT_STREQ(failure.what(), c.message) << c.name;
    }
  }
}

TEST(TranscodeJobCheck, ReportsTheFirstBrokenRuleInOrder) {
  // The fields are spoiled in the reverse of the order in which they are checked; the channel rule
  // comes first of the four, so its message wins.
  TranscodeJob job = goodJob();
  job.width = 1281;       // rule 8
  job.fit = "zoom";       // rule 7
  job.start = -1;         // rule 4
  job.audioChannels = 6;  // rule 3
  try {
    checkTranscodeJob(job);
    FAIL();
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "Choose mono or stereo.");
  }
}

}  // namespace
}  // namespace corvelo
