/*
 * Checks the read-back rules through failureOf, which turns a call into its failure message or "no
 * failure". Track and duration checks run on hand-built values; only the decode check is given
 * file bytes, and those hold no audio.
 */
#include "engine/transcode/output_check.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "engine/bytes.hpp"
#include "engine/failure.hpp"
#include "engine/test_failure.hpp"

namespace corvelo {
namespace {

using test::failureOf;

// The video track is at index 0 and the audio track at index 1; the cases below change tracks by
// these positions.
MediaInspection stereoVideo() {
  MediaInspection inspection;
  inspection.duration = 2;
  TrackInfo video;
  video.type = "video";
  video.width = 640;
  video.height = 360;
  TrackInfo audio;
  audio.type = "audio";
  audio.sampleRate = 48000;
  audio.channels = 2;
  inspection.tracks = {video, audio};
  return inspection;
}

TEST(OutputCheck, ComparesTracksWithTheRequestInOrder) {
  TranscodeJob job;
  job.format = "mp4";
  job.width = 640;
  job.height = 360;
  job.audioSampleRate = 48000;
  job.audioChannels = 2;
  const MediaInspection good = stereoVideo();
  EXPECT_EQ(failureOf([&] { checkOutputTracks(good, job); }), "no failure");

  struct Case {
    std::function<void(MediaInspection&)> change;
    const char* message;
  };
  // The first three cases also break a property that is checked later, so they pass only if the
  // earlier message wins. The last one breaks the height alone.
  const Case cases[] = {
      {[](MediaInspection& m) { m.tracks[1].channels = 1; m.tracks[0].width = 2; }, "Output channel count does not match request."},
      {[](MediaInspection& m) { m.tracks[1].sampleRate = 44100; m.tracks[0].width = 2; }, "Output sample rate does not match request."},
      {[](MediaInspection& m) { m.tracks[0].width = 642; m.tracks[0].height = 2; }, "Output width does not match requested width."},
      {[](MediaInspection& m) { m.tracks[0].height = 362; }, "Output height does not match requested height."},
  };
  for (const Case& c : cases) {
    // Each case changes a new copy, so that no change carries over to the next.
    MediaInspection changed = good;
    c.change(changed);
    EXPECT_EQ(failureOf([&] { checkOutputTracks(changed, job); }), c.message);
  }
  // Audio-only outputs are not held to a picture size.
  job.format = "m4a";
  // The job still asks for 640 × 360 here, but with an audio format only the channel count and
  // sample rate are compared.
  MediaInspection audioOnly = good;
  audioOnly.tracks.erase(audioOnly.tracks.begin());
  EXPECT_EQ(failureOf([&] { checkOutputTracks(audioOnly, job); }), "no failure");
}

TEST(OutputCheck, AllowsADurationWithinToleranceAndNamesBothOtherwise) {
  EXPECT_EQ(failureOf([] { checkOutputDuration(10, 10.1); }), "no failure");
  EXPECT_EQ(failureOf([] { checkOutputDuration(10, 9.9); }), "no failure");
  // 10.2 is 0.2 s off, past the 0.15 s limit, and both numbers appear in their shortest form.
  EXPECT_EQ(failureOf([] { checkOutputDuration(10, 10.2); }), "Duration mismatch: expected 10, received 10.2");
  EXPECT_EQ(failureOf([] { checkOutputDuration(0.78, 0.5); }), "Duration mismatch: expected 0.78, received 0.5");
}

TEST(OutputCheck, RefusesOutputsThatDoNotDecode) {
  // A RIFF header whose size of 4 covers just the WAVE tag, with no format or data chunk after it.
  // Any failure message passes.
  const Bytes empty = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
  EXPECT_NE(failureOf([&] { verifyOutputDecodes(empty); }), "no failure");
}

}  // namespace
}  // namespace corvelo
