/*
 * Runs whole conversions on short generated clips and judges the returned bytes from outside the
 * converter. The fixture makes one shared clip with picture and sound, and tests that need another
 * shape of source make their own in the same folder. A typical test fills a job, calls
 * `transcodeMedia`, then has the output probed as JSON or reduced to frame times, PCM samples or
 * luma bytes. Refusals and cancellations go through a helper that turns the exception into text,
 * so they are compared as exact messages. Expected numbers follow from how each source was
 * generated.
 */
#include "engine/transcode/transcoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/failure.hpp"
#include "engine/probe/test_media.hpp"

namespace corvelo {
namespace {

using test::makeMedia;
using test::probe;

// Holds what the tests share. The clip is handed to conversions as read-only bytes, so the tests
// do not depend on their order.
class Transcoder : public ::testing::Test {
 protected:
  // Runs once before the first test, so the encode of the shared clip is paid for once. The folder
  // has to exist before `makeMedia` can put the clip in it.
  static void SetUpTestSuite() {
    folder_ = std::make_unique<test::TestFolder>();
    // 1 s of 25 fps picture with a 44.1 kHz stereo tone.
    clip_ = makeMedia(*folder_, "clip.mp4",
                      "-f lavfi -i testsrc=s=160x120:r=25:d=1 -f lavfi -i sine=f=440:r=44100:d=1 "
                      "-ac 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
  }
  // Ends the folder's life with the suite instead of leaving it to the destruction of statics at
  // program exit.
  static void TearDownTestSuite() { folder_.reset(); }

  static TranscodeJob job(const std::string& format) {
    TranscodeJob job;
    job.format = format;
    return job;
  }

  // Reduces a conversion's outcome to one string. A cancellation gets a prefix, so it cannot pass
  // for a `Failure` with the same words, and success gives "no failure". Any other exception type
  // passes through and fails the test.
  static std::string failureOf(std::span<const std::uint8_t> source, const TranscodeJob& job,
                               const TranscodeCallbacks& callbacks = {}) {
    try {
      transcodeMedia(source, job, callbacks);
    } catch (const Failure& failure) {
      return failure.what();
    } catch (const Cancelled& cancelled) {
      return std::string("cancelled: ") + cancelled.what();
    }
    return "no failure";
  }

  // ffprobe writes some numbers as JSON strings, such as a sample rate of "44100", and others as
  // plain numbers, such as a width; both come out as a double.
  static double number(const nlohmann::json& value) {
    return value.is_string() ? std::stod(value.get<std::string>()) : value.get<double>();
  }

  // A pointer, so that the folder is made in `SetUpTestSuite` and not during static
  // initialisation.
  static std::unique_ptr<test::TestFolder> folder_;
  static Bytes clip_;
};

std::unique_ptr<test::TestFolder> Transcoder::folder_;
Bytes Transcoder::clip_;

// One source goes through the five formats, so a wrong codec, profile or sample rate shows up
// under the format named by the trace.
TEST_F(Transcoder, WritesEachOutputFormatWithItsCodecsAndReadsItBack) {
  struct Case {
    const char* format;
    const char* mime;
    const char* videoCodec;  // null for audio-only outputs
    const char* profile;
    const char* audioCodec;
    int sampleRate;
  };
  const Case cases[] = {
      {"mp4", "video/mp4", "h264", "High", "aac", 44100},
      {"webm", "video/webm", "vp9", "Profile 0", "opus", 48000},
      {"m4a", "audio/mp4", nullptr, nullptr, "aac", 44100},
      {"ogg", "audio/ogg", nullptr, nullptr, "opus", 48000},
      {"wav", "audio/wav", nullptr, nullptr, "pcm_s16le", 44100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    TranscodeJob request = job(c.format);
    request.audioBitrate = 96000;
    // Opus has no 44.1 kHz mode, so the two Opus formats ask for 48 kHz; the others leave the rate
    // unset and keep the source's 44.1 kHz.
    if (std::string(c.format) == "webm" || std::string(c.format) == "ogg") request.audioSampleRate = 48000;
    // Size and video bitrate are set just for outputs with a picture. 128 × 96 keeps the 4:3 shape
    // of the 160 × 120 source.
    if (c.videoCodec) {
      request.width = 128;
      request.height = 96;
      request.videoBitrate = 300000;
    }
    const TranscodeResult result = transcodeMedia(clip_, request);
    EXPECT_EQ(result.mimeType, c.mime);
    EXPECT_EQ(result.report.bytes, static_cast<std::int64_t>(result.bytes->size()));
    // These flags come from the converter's own read-back of the output; the probe below is a
    // second, independent reading.
    EXPECT_TRUE(result.report.decoded.audioDecoded);
    EXPECT_EQ(result.report.decoded.videoDecoded, c.videoCodec != nullptr);

    const auto probed = probe(*folder_, *result.bytes);
    const auto& streams = probed["streams"];
    ASSERT_EQ(streams.size(), c.videoCodec ? 2u : 1u);
    // The margin leaves room for AAC and Opus, which code sound in whole frames and add padding,
    // so the length need not be exactly 1 s.
    EXPECT_NEAR(number(probed["format"]["duration"]), 1.0, 0.15);
    for (const auto& stream : streams) {
      if (stream["codec_type"] == "video") {
        EXPECT_EQ(stream["codec_name"], c.videoCodec);
        EXPECT_EQ(stream["profile"], c.profile);
        EXPECT_EQ(stream["width"], 128);
        EXPECT_EQ(stream["height"], 96);
        EXPECT_EQ(stream["pix_fmt"], "yuv420p");
      } else {
        EXPECT_EQ(stream["codec_name"], c.audioCodec);
        EXPECT_EQ(number(stream["sample_rate"]), c.sampleRate);
        EXPECT_EQ(stream["channels"], 2);
      }
    }
    // Built from iterators, so zero bytes in the file stay in the string and the searches cover
    // the whole output.
    const std::string text(result.bytes->begin(), result.bytes->end());
    // Matches "audio/mp4" as well as "video/mp4", so the M4A output is held to the same box order.
    if (std::string(c.mime).ends_with("mp4")) {
      ASSERT_NE(text.find("moov"), std::string::npos);
      EXPECT_LT(text.find("moov"), text.find("mdat")) << "the index is written before the media data";
    }
  }
}

}  // namespace
}  // namespace corvelo

namespace corvelo {
namespace {

// Counts the frames and sums their durations as ffprobe reads them.
struct FrameTimes {
  std::vector<double> starts;
  // Parallel to `starts`: entry i tells whether the frame at `starts[i]` is a key frame.
  std::vector<bool> keys;
  // The latest frame end seen, in seconds: a maximum of start plus duration, not a running total.
  double end = 0;
};

FrameTimes videoFrames(const test::TestFolder& folder, const Bytes& bytes) {
  const auto probed = probe(folder, bytes, "-select_streams v -show_frames");
  FrameTimes times;
  for (const auto& frame : probed["frames"]) {
    const double start = std::stod(frame["best_effort_timestamp_time"].get<std::string>());
    times.starts.push_back(start);
    times.keys.push_back(frame["key_frame"] == 1);
    // The duration field can be absent from a frame, which then counts as having no length.
    const double duration = frame.contains("pkt_duration_time") ? std::stod(frame["pkt_duration_time"].get<std::string>()) : 0;
    times.end = std::max(times.end, start + duration);
  }
  return times;
}

// The sample count of a 16-bit PCM WAV file and its samples.
std::vector<std::int16_t> wavSamples(const Bytes& bytes) {
  const std::string text(bytes.begin(), bytes.end());
  // The samples begin 8 bytes after this position, past the chunk's four-byte name and four-byte
  // size. Everything from there to the end of the file is taken as samples, so the data chunk must
  // be present and last. With the name at byte 36, a 1044-byte file gives (1044 − 36 − 8) / 2 =
  // 500 samples, both channels counted.
  const std::size_t data = text.find("data");
  std::vector<std::int16_t> samples((bytes.size() - data - 8) / 2);
  std::memcpy(samples.data(), bytes.data() + data + 8, samples.size() * 2);
  return samples;
}

TEST_F(Transcoder, TrimsVideoAtFrameEdgesAndAudioToTheSample) {
  // 25 fps: the frames at 0.12 s and 0.88 s straddle the trim edges.
  TranscodeJob request = job("mp4");
  // Frame 3 covers 0.12–0.16 s and is cut to 0.13–0.16 s; frame 22 covers 0.88–0.92 s and is cut
  // to 0.88–0.91 s. Frames 3 to 22 make the 20 expected below.
  request.start = 0.13;
  request.end = 0.91;
  // Without sound, the container's duration depends on the picture alone and can be checked to 2
  // ms.
  request.mute = true;
  const TranscodeResult video = transcodeMedia(clip_, request);
  const FrameTimes times = videoFrames(*folder_, *video.bytes);
  ASSERT_EQ(times.starts.size(), 20u);  // the frames from 0.12 s to 0.88 s
  EXPECT_NEAR(times.starts[0], 0.0, 1e-3);
  EXPECT_NEAR(times.starts[1], 0.03, 1e-3);  // the first frame was cut to its last 0.03 s
  // The edit list carries the exact length; packet times round to whole frames.
  EXPECT_NEAR(number(probe(*folder_, *video.bytes)["format"]["duration"]), 0.78, 2e-3);
  EXPECT_NEAR(video.report.output.duration, 0.78, 0.04);

  // The same range is reused for PCM, which has no codec frames to round to, so the sample count
  // can be exact.
  request.format = "wav";
  request.mute = false;
  const TranscodeResult audio = transcodeMedia(clip_, request);
  EXPECT_EQ(wavSamples(*audio.bytes).size(), 2u * 34398);  // 0.78 s at 44.1 kHz, two channels
}

TEST_F(Transcoder, AcceptsAnEndJustPastTheSourceAndRefusesAStartAtItsEnd) {
  TranscodeJob request = job("wav");
  // An end 0.04 s late is accepted but clipped to the source: 44100 samples per channel come out,
  // not the 45864 that 1.04 s would need.
  request.end = 1.04;
  const TranscodeResult result = transcodeMedia(clip_, request);
  EXPECT_NEAR(result.report.expectedDuration, 1.0, 1e-9);
  EXPECT_EQ(wavSamples(*result.bytes).size(), 2u * 44100);

  // The end is cleared so that the start alone causes the refusal; below, the start returns to 0
  // so that the end alone does.
  request.end.reset();
  request.start = 1.0;
  EXPECT_EQ(failureOf(clip_, request), "Trim range exceeds source duration.");
  request.start = 0;
  request.end = 1.1;
  EXPECT_EQ(failureOf(clip_, request), "Trim range exceeds source duration.");
}

TEST_F(Transcoder, FitsOddSizedPicturesByContainCoverAndFill) {
  // A white 161 × 91 picture into a square: "contain" leaves black bars above
  // and below, "cover" and "fill" cover the whole frame.
  const Bytes white = makeMedia(*folder_, "white.mkv",
                                "-f lavfi -i color=c=white:s=161x91:r=10:d=0.5 -c:v libx264 -preset ultrafast "
                                "-pix_fmt yuv444p");
  struct Case {
    const char* fit;
    bool bars;
  };
  for (const Case c : {Case{"contain", true}, Case{"cover", false}, Case{"fill", false}}) {
    SCOPED_TRACE(c.fit);
    TranscodeJob request = job("mp4");
    request.width = 120;
    request.height = 120;
    request.fit = c.fit;
    const TranscodeResult result = transcodeMedia(white, request);
    const Bytes luma = test::firstFrameLuma(*folder_, *result.bytes);
    ASSERT_EQ(luma.size(), 120u * 120u);
    // One byte per pixel, row after row, 120 to a row.
    auto at = [&](int x, int y) { return static_cast<int>(luma[static_cast<std::size_t>(y * 120 + x)]); };
    // Video-range luma puts black at 16 and white at 235, so the limits of 30 and 200 tell them
    // apart despite coding loss.
    EXPECT_GT(at(60, 60), 200);
    if (c.bars) {
      EXPECT_LT(at(60, 5), 30);    // 161:91 shown 120 × 68, bars of 26 rows
      EXPECT_LT(at(60, 114), 30);
      // The top bar ends at row 25, so row 30 must already be picture; a picture shrunk further
      // than the fit needs would fail here.
      EXPECT_GT(at(60, 30), 200);
    } else {
      EXPECT_GT(at(60, 5), 200);
      EXPECT_GT(at(60, 114), 200);
    }
  }
}

TEST_F(Transcoder, KeepsRotationAsMetadataInMp4AndTurnsPixelsForWebm) {
  // Left half white, right half black, stored with a quarter-turn display matrix.
  makeMedia(*folder_, "upright.mp4",
            "-f lavfi -i color=c=white:s=160x96:r=10:d=0.5 -vf drawbox=x=80:y=0:w=80:h=96:color=black:t=fill "
            "-c:v libx264 -preset ultrafast -pix_fmt yuv420p");
  const Bytes turned = makeMedia(*folder_, "turned.mp4",
                                 "-i '" + (*folder_ / "upright.mp4") + "' -c copy -metadata:s:v:0 rotate=90");
  const TranscodeResult mp4 = transcodeMedia(turned, job("mp4"));
  const auto mp4Probe = probe(*folder_, *mp4.bytes);
  EXPECT_EQ(mp4Probe["streams"][0]["width"], 160);  // coded as the source
  // Asserted, because the next check indexes into this list.
  ASSERT_TRUE(mp4Probe["streams"][0].contains("side_data_list"));
  const auto sourceProbe = probe(*folder_, turned);
  // Compared with the source's own angle, so the test does not depend on the sign ffprobe gives a
  // quarter turn.
  EXPECT_EQ(mp4Probe["streams"][0]["side_data_list"][0]["rotation"],
            sourceProbe["streams"][0]["side_data_list"][0]["rotation"]);
  ASSERT_EQ(mp4.report.output.tracks.size(), 1u);
  EXPECT_EQ(mp4.report.output.tracks[0].width, 96);  // shown upright

  const TranscodeResult webm = transcodeMedia(turned, job("webm"));
  const auto webmProbe = probe(*folder_, *webm.bytes);
  EXPECT_EQ(webmProbe["streams"][0]["width"], 96);
  EXPECT_EQ(webmProbe["streams"][0]["height"], 160);
  // With the pixels already turned, a remaining rotation entry would make a player turn the
  // picture a second time.
  EXPECT_FALSE(webmProbe["streams"][0].contains("side_data_list"));
  // The WebM pixels look like the MP4 as a player turns it.
  const Bytes turnedPixels = test::firstFrameLuma(*folder_, *webm.bytes);
  const Bytes shownMp4 = test::firstFrameLuma(*folder_, *mp4.bytes);
  ASSERT_EQ(turnedPixels.size(), 96u * 160u);
  ASSERT_EQ(shownMp4.size(), 96u * 160u);
  // The turn moves the white and black halves to top and bottom, meeting at row 80; rows 20 and
  // 140 lie well inside each half.
  for (const int row : {20, 140}) {
    const std::size_t at = static_cast<std::size_t>(row * 96 + 48);
    EXPECT_NEAR(turnedPixels[at], shownMp4[at], 20) << row;
  }
  // Rules out a flat picture, which would match in the loop above whichever way it was turned.
  EXPECT_GT(std::abs(turnedPixels[20 * 96 + 48] - turnedPixels[140 * 96 + 48]), 150);

  // A resize also puts the turn into the pixels, in MP4 too.
  TranscodeJob resized = job("mp4");
  // The size is given for the upright picture: 48 × 80 is half of 96 × 160.
  resized.width = 48;
  resized.height = 80;
  const auto resizedProbe = probe(*folder_, *transcodeMedia(turned, resized).bytes);
  EXPECT_EQ(resizedProbe["streams"][0]["width"], 48);
  EXPECT_FALSE(resizedProbe["streams"][0].contains("side_data_list"));
}

TEST_F(Transcoder, PassesVariableFrameTimingThrough) {
  // Five frames 0.1 s apart, then frames 0.04 s apart.
  const Bytes vfr = makeMedia(*folder_, "vfr.mkv",
                              "-f lavfi -i testsrc=s=96x64:r=25:d=1 -vf "
                              "setpts='if(lt(N\\,5)\\,N*0.1\\,0.5+(N-5)*0.04)/TB' -fps_mode passthrough "
                              "-c:v libx264 -preset ultrafast -pix_fmt yuv420p");
  const FrameTimes source = videoFrames(*folder_, vfr);
  const FrameTimes output = videoFrames(*folder_, *transcodeMedia(vfr, job("mp4")).bytes);
  // Equal counts come first: a conversion to a constant rate would repeat or drop frames and
  // change the number.
  ASSERT_EQ(output.starts.size(), source.starts.size());
  for (std::size_t i = 0; i < output.starts.size(); ++i) EXPECT_NEAR(output.starts[i], source.starts[i], 2e-3) << i;
}

TEST_F(Transcoder, MixesChannelsByTheDownAndUpMixRules) {
  // Constant levels per channel make the mix readable from any sample.
  const Bytes surround = makeMedia(*folder_, "surround.wav",
                                   "-f lavfi -i aevalsrc='0.1|0.2|0.3|0.4|0.05|0.15:c=5.1:s=48000:d=0.5' "
                                   "-c:a pcm_s16le");
  TranscodeJob stereo = job("wav");
  stereo.audioChannels = 2;
  const auto down = wavSamples(*transcodeMedia(surround, stereo).bytes);
  ASSERT_GT(down.size(), 200u);
  const double halfRoot = std::sqrt(0.5);
  // Samples alternate left and right, so even index 100 is left and 101 right. Left is 0.1 +
  // 0.7071 × 0.35 ≈ 0.347 and right 0.2 + 0.7071 × 0.45 ≈ 0.518. The fourth channel, the LFE at
  // 0.4, is in neither sum.
  EXPECT_NEAR(down[100] / 32768.0, 0.1 + halfRoot * (0.3 + 0.05), 2e-3);  // L = FL + √½(C + SL)
  EXPECT_NEAR(down[101] / 32768.0, 0.2 + halfRoot * (0.3 + 0.15), 2e-3);  // R = FR + √½(C + SR)

  const Bytes mono = makeMedia(*folder_, "mono.wav", "-f lavfi -i aevalsrc='0.25:c=mono:s=22050:d=0.5' -c:a pcm_s16le");
  // Doubles the mono source's rate as well: 0.5 s at 44.1 kHz is 22050 samples per channel.
  stereo.audioSampleRate = 44100;
  const auto up = wavSamples(*transcodeMedia(mono, stereo).bytes);
  EXPECT_EQ(up.size(), 2u * 22050);
  EXPECT_NEAR(up[500] / 32768.0, 0.25, 1e-3);
  EXPECT_EQ(up[500], up[501]);
}

TEST_F(Transcoder, RefusesSourcesWithTwoAudioTracksEvenWhenMuted) {
  const Bytes twoTracks = makeMedia(*folder_, "two.webm",
                                    "-f lavfi -i testsrc=s=64x48:r=10:d=0.5 -f lavfi -i sine=d=0.5 "
                                    "-f lavfi -i sine=f=880:d=0.5 -map 0 -map 1 -map 2 -c:v libvpx-vp9 "
                                    "-deadline realtime -cpu-used 8 -c:a libopus");
  TranscodeJob muted = job("webm");
  // Muting would leave one video track to write, yet the refusal stands: the source's tracks are
  // counted, not the output's.
  muted.mute = true;
  EXPECT_EQ(failureOf(twoTracks, muted), "Multiple video or audio tracks are outside this prototype’s scope.");
}

TEST_F(Transcoder, KeepsOnlyTheRequestedTracks) {
  TranscodeJob muted = job("mp4");
  muted.mute = true;
  const auto silent = probe(*folder_, *transcodeMedia(clip_, muted).bytes);
  ASSERT_EQ(silent["streams"].size(), 1u);
  EXPECT_EQ(silent["streams"][0]["codec_type"], "video");

  // No mute or other setting is needed here; the audio-only format itself drops the picture.
  const auto sound = probe(*folder_, *transcodeMedia(clip_, job("m4a")).bytes);
  ASSERT_EQ(sound["streams"].size(), 1u);
  EXPECT_EQ(sound["streams"][0]["codec_type"], "audio");
}

TEST_F(Transcoder, RefusesOutputsWhoseTrackIsMissing) {
  const Bytes tone = makeMedia(*folder_, "tone.wav", "-f lavfi -i sine=d=0.5 -c:a pcm_s16le");
  EXPECT_EQ(failureOf(tone, job("mp4")), "Video export requires a video track.");
  const Bytes picture = makeMedia(*folder_, "picture.mp4",
                                  "-f lavfi -i testsrc=s=64x48:r=10:d=0.5 -c:v libx264 -preset ultrafast");
  EXPECT_EQ(failureOf(picture, job("wav")), "Audio export requires an audio track.");
}

TEST_F(Transcoder, ChecksTheJobBeforeLookingAtTheSource) {
  // Not readable as media, so the width message below can appear only if the job is checked first.
  const Bytes garbage = {'n', 'o', 't', ' ', 'm', 'e', 'd', 'i', 'a'};
  TranscodeJob request = job("mp4");
  // Within 2 to 7680 but odd, so evenness is the one rule it breaks.
  request.width = 1281;
  request.height = 720;
  EXPECT_EQ(failureOf(garbage, request), "Width must be an even integer from 2 to 7680.");
}

TEST_F(Transcoder, PlacesKeyFramesAtZeroAndAtEveryTwoSecondCrossing) {
  // 10 fps over 4.5 s (a tiny picture keeps it fast); trimmed by 0.35 s the
  // crossings fall on output times 2.05 and 4.05.
  const Bytes longer = makeMedia(*folder_, "longer.mp4",
                                 "-f lavfi -i testsrc=s=64x48:r=10:d=4.5 -c:v libx264 -preset ultrafast -g 7");
  for (const char* format : {"mp4", "webm"}) {
    SCOPED_TRACE(format);
    TranscodeJob request = job(format);
    // Output times are source times less 0.35 s. The source frame at 2.3 s lands on 1.95 s and the
    // one at 2.4 s on 2.05 s, the first past the 2 s mark; likewise 4.4 s lands on 4.05 s. The
    // source's own key frames, every 7 frames, must not carry over.
    request.start = 0.35;
    const FrameTimes times = videoFrames(*folder_, *transcodeMedia(longer, request).bytes);
    std::vector<double> keys;
    for (std::size_t i = 0; i < times.starts.size(); ++i) {
      if (times.keys[i]) keys.push_back(times.starts[i]);
    }
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_NEAR(keys[0], 0.0, 2e-3);
    EXPECT_NEAR(keys[1], 2.05, 2e-3);
    EXPECT_NEAR(keys[2], 4.05, 2e-3);
  }
}

TEST_F(Transcoder, CancelsFromTheProgressCallbackWithoutAResult) {
  TranscodeCallbacks callbacks;
  std::vector<double> progress;
  bool handedOver = false;
  // The token is ignored here; the flag records that the hand-over took place even though the
  // conversion is later cancelled.
  callbacks.onConversion = [&](const CancelToken&) { handedOver = true; };
  callbacks.onProgress = [&](double fraction) {
    progress.push_back(fraction);
    // Waits until work is under way, so the cancellation interrupts a running conversion instead
    // of stopping it before it starts.
    if (fraction > 0.2) {
      callbacks.cancel.cancel();
      callbacks.cancel.cancel();  // twice is harmless
    }
  };
  EXPECT_EQ(failureOf(clip_, job("webm"), callbacks), "cancelled: Conversion has been canceled.");
  EXPECT_TRUE(handedOver);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), 0.0);
  // A cancelled conversion must never report completion.
  EXPECT_LT(progress.back(), 1.0);
}

TEST_F(Transcoder, ReportsProgressFromZeroToOne) {
  TranscodeCallbacks callbacks;
  std::vector<double> progress;
  callbacks.onProgress = [&](double fraction) { progress.push_back(fraction); };
  transcodeMedia(clip_, job("mp4"), callbacks);
  // More than the two end points, so progress is also reported along the way.
  ASSERT_GE(progress.size(), 3u);
  EXPECT_EQ(progress.front(), 0.0);
  EXPECT_EQ(progress.back(), 1.0);
  // Equal neighbours are allowed; a step backwards is not.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

}  // namespace
}  // namespace corvelo
