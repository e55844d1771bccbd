/*
 * Checks inspectMedia against media files that ffmpeg makes from synthetic one-second sources. The
 * fixture builds the files of the case table once for the suite, and the tests read them by name
 * as bytes or hand their paths to ffmpeg and ffprobe. Expected values come from three places: the
 * table, rates recomputed from ffprobe's packet list, and figures that follow from the ffmpeg
 * arguments. Tests that need a special file make it in the same folder, often from one of the
 * table's files.
 */
#include "engine/probe/media_inspection.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <numeric>

#include "engine/failure.hpp"
#include "engine/probe/test_media.hpp"

namespace corvelo {
namespace {

using test::TestFolder;

// These pieces are joined into one argument string, so each ends in a space. Their one second of
// length and 25 frames per second are what the duration and frame rate checks below count on.
const std::string kVideo = "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 ";
const std::string kTone = "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 ";
const std::string kH264 = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p ";

// Video rows hold width and height in the two numbers, audio rows hold sample rate and channel
// count; `type` decides which fields of TrackInfo they are compared with.
struct ExpectedTrack {
  std::string type;
  std::string codec;
  int sampleRateOrWidth = 0;
  int channelsOrHeight = 0;
};

// `name` is both the file name in the test folder and the key in files_, so two cases with the
// same name would overwrite each other.
struct MediaCase {
  std::string name;
  std::string arguments;
  std::string inputFormat;
  std::vector<ExpectedTrack> tracks;
};

// Tracks are listed in stream order because they are compared by index. The sine source is mono,
// so a case expects one channel unless it passes -ac. The two-audio case needs its -map options,
// as ffmpeg by default picks a single audio stream.
const std::vector<MediaCase>& mediaCases() {
  static const std::vector<MediaCase> cases = {
      {"clip.mp4", kVideo + kTone + kH264 + "-c:a aac -ac 2", "MP4",
       {{"video", "avc", 320, 240}, {"audio", "aac", 48000, 2}}},
      {"clip.mov", kVideo + kTone + kH264 + "-c:a pcm_s16be", "QuickTime File Format",
       {{"video", "avc", 320, 240}, {"audio", "pcm-s16be", 48000, 1}}},
      {"clip.webm", kVideo + kTone + "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 200k -c:a libopus", "WebM",
       {{"video", "vp9", 320, 240}, {"audio", "opus", 48000, 1}}},
      {"clip.mkv", kVideo + kTone + kH264 + "-c:a flac", "Matroska",
       {{"video", "avc", 320, 240}, {"audio", "flac", 48000, 1}}},
      {"clip.ts", kVideo + kTone + kH264 + "-c:a aac -f mpegts", "MPEG Transport Stream",
       {{"video", "avc", 320, 240}, {"audio", "aac", 48000, 1}}},
      {"hevc.mp4", kVideo + "-c:v libx265 -preset ultrafast -x265-params log-level=error", "MP4",
       {{"video", "hevc", 320, 240}}},
      {"tone.wav", kTone + "-c:a pcm_s16le", "WAVE", {{"audio", "pcm-s16", 48000, 1}}},
      {"opus.ogg", kTone + "-c:a libopus", "Ogg", {{"audio", "opus", 48000, 1}}},
      {"vorbis.ogg", kTone + "-c:a libvorbis", "Ogg", {{"audio", "vorbis", 48000, 1}}},
      {"tone.flac", kTone, "FLAC", {{"audio", "flac", 48000, 1}}},
      {"tone.mp3", kTone + "-c:a libmp3lame -b:a 128k", "MP3", {{"audio", "mp3", 48000, 1}}},
      {"tone.aac", kTone + "-c:a aac -f adts", "ADTS", {{"audio", "aac", 48000, 1}}},
      {"surround.m4a", kTone + "-ac 6 -c:a aac", "MP4", {{"audio", "aac", 48000, 6}}},
      {"two-audio.mp4",
       kVideo + kTone + "-f lavfi -i sine=frequency=220:sample_rate=44100:duration=1 -map 0 -map 1 -map 2 " + kH264 +
           "-c:a aac",
       "MP4", {{"video", "avc", 320, 240}, {"audio", "aac", 48000, 1}, {"audio", "aac", 44100, 1}}},
  };
  return cases;
}

class MediaInspectionTest : public ::testing::Test {
 protected:
  // Encoding is slow, so it happens once before the first test of the suite rather than before
  // each test; the tests share the results and must leave them unchanged.
  static void SetUpTestSuite() {
    folder_ = new TestFolder();
    files_ = new std::map<std::string, Bytes>();
    for (const MediaCase& c : mediaCases()) (*files_)[c.name] = test::makeMedia(*folder_, c.name, c.arguments);
  }
  static void TearDownTestSuite() {
    delete files_;
    delete folder_;
  }
  // Knows the files of mediaCases() only: at() throws for other names. A file that a test makes
  // itself, such as vfr.mp4, is reached through path().
  static const Bytes& file(const std::string& name) { return files_->at(name); }
  static std::string path(const std::string& name) { return *folder_ / name; }

  static TestFolder* folder_;
  static std::map<std::string, Bytes>* files_;
};
TestFolder* MediaInspectionTest::folder_ = nullptr;
std::map<std::string, Bytes>* MediaInspectionTest::files_ = nullptr;

// Compares the message as well as the type, since Failure can carry other texts. An exception of
// another type is not caught here and fails the test through the framework.
void expectUnsupported(std::span<const std::uint8_t> bytes) {
  try {
    inspectMedia(bytes);
    ADD_FAILURE() << "inspected";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "Input has an unsupported or unrecognizable format.");
  }
}

// Bitrate and packet rate of each stream by the same formula, from ffprobe's
// list of packets.
struct ProbedRates {
  std::int64_t bitrate;
  double packetRate;
};
// Computes the rates independently of PacketStatistics, keyed by stream index. The span runs from
// the earliest start to the latest end: 25 packets of 0.04 s starting at 0 end at 0.96 + 0.04 = 1
// s, which gives 25 per second.
std::map<int, ProbedRates> ratesFromFfprobe(const std::string& path) {
  const auto json = test::ffprobe(path, "packet=stream_index,pts_time,dts_time,duration_time,size");
  struct Sums {
    // The extreme starting values make the first packet replace both `first` and `last`.
    double bytes = 0, count = 0, first = 1e300, last = -1e300;
  };
  std::map<int, Sums> sums;
  for (const auto& packet : json["packets"]) {
    Sums& s = sums[packet["stream_index"].get<int>()];
    s.bytes += std::stod(packet["size"].get<std::string>());
    s.count += 1;
    // Falls back to the decoding time as readPackets does. Packets come in decoding order, so
    // presentation times may step back; hence the minimum and maximum instead of the first and
    // last packet.
    const auto& time = packet.contains("pts_time") ? packet["pts_time"] : packet["dts_time"];
    const double start = std::stod(time.get<std::string>());
    const double duration = packet.contains("duration_time") ? std::stod(packet["duration_time"].get<std::string>()) : 0;
    s.first = std::min(s.first, start);
    s.last = std::max(s.last, start + duration);
  }
  std::map<int, ProbedRates> rates;
  for (const auto& [index, s] : sums) {
    const double span = s.last - s.first;
    rates[index] = {static_cast<std::int64_t>(std::floor(8 * s.bytes / span + 0.5)), s.count / span};
  }
  return rates;
}

TEST_F(MediaInspectionTest, ReportsContainerAndTracksOfEachKindOfFile) {
  for (const MediaCase& c : mediaCases()) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(file(c.name).empty()) << "ffmpeg could not make the file";
    const MediaInspection inspection = inspectMedia(file(c.name));
    EXPECT_EQ(inspection.inputFormat, c.inputFormat);
    const double probedDuration = std::stod(test::ffprobe(path(c.name), "format=duration")["format"]["duration"].get<std::string>());
    // Coded audio comes in whole frames, an MP3 frame at 48000 Hz being 1152 / 48000 = 0.024 s, so
    // a one-second tone may run a little over. That is why the nominal second gets the wider
    // tolerance.
    EXPECT_NEAR(inspection.duration, probedDuration, 0.05);
    EXPECT_NEAR(inspection.duration, 1.0, 0.1);
    // Must stop the test on a mismatch, because the loop below indexes both lists by the same `i`.
    ASSERT_EQ(inspection.tracks.size(), c.tracks.size());
    for (std::size_t i = 0; i < c.tracks.size(); ++i) {
      const TrackInfo& track = inspection.tracks[i];
      const ExpectedTrack& expected = c.tracks[i];
      SCOPED_TRACE(i);
      EXPECT_EQ(track.type, expected.type);
      EXPECT_EQ(track.codec, expected.codec);
      EXPECT_TRUE(track.decodable);
      ASSERT_TRUE(track.bitrate);
      EXPECT_GT(*track.bitrate, 0);
      if (expected.type == "video") {
        EXPECT_EQ(track.width, expected.sampleRateOrWidth);
        EXPECT_EQ(track.height, expected.channelsOrHeight);
        ASSERT_TRUE(track.frameRate);
        EXPECT_NEAR(*track.frameRate, 25.0, 0.5);
        // Fields of the other track type have to stay empty, not zero.
        EXPECT_FALSE(track.sampleRate);
      } else {
        EXPECT_EQ(track.sampleRate, expected.sampleRateOrWidth);
        EXPECT_EQ(track.channels, expected.channelsOrHeight);
        EXPECT_FALSE(track.frameRate);
        EXPECT_FALSE(track.width);
      }
    }
  }
}

TEST_F(MediaInspectionTest, StatisticsFollowEveryPacket) {
  for (const std::string name : {"clip.mp4", "clip.webm", "tone.mp3", "two-audio.mp4"}) {
    SCOPED_TRACE(name);
    const MediaInspection inspection = inspectMedia(file(name));
    const auto rates = ratesFromFfprobe(path(name));
    ASSERT_EQ(rates.size(), inspection.tracks.size());
    for (std::size_t i = 0; i < inspection.tracks.size(); ++i) {
      // Stream index and track index agree here because these files hold nothing but audio and
      // video tracks; a skipped stream would shift them.
      const ProbedRates& probed = rates.at(static_cast<int>(i));
      // ffprobe prints rounded decimal times, so the recomputed rate may differ by a bit per
      // second.
      EXPECT_NEAR(static_cast<double>(*inspection.tracks[i].bitrate), static_cast<double>(probed.bitrate), 1.0);
      if (inspection.tracks[i].type == "video") {
        EXPECT_NEAR(*inspection.tracks[i].frameRate, probed.packetRate, 1e-3);
      }
    }
  }
}

// The select filter keeps frames 0 to 14, then every third one: 15, 18, 21, 24 and 27. The commas
// inside its expression are escaped, or ffmpeg would take them for the end of the filter.
TEST_F(MediaInspectionTest, GivesTheMeanRateOfAVariableFrameRateVideo) {
  // 15 frames at 30 per second, then 5 at 10 per second: 20 frames over 0.933 s.
  const Bytes bytes = test::makeMedia(
      *folder_, "vfr.mp4",
      "-f lavfi -i testsrc2=size=160x120:rate=30:duration=1,select='lt(t\\,0.5)+not(mod(n\\,3))' -vsync vfr " + kH264);
  const MediaInspection inspection = inspectMedia(bytes);
  ASSERT_EQ(inspection.tracks.size(), 1u);
  ASSERT_TRUE(inspection.tracks[0].frameRate);
  EXPECT_NEAR(*inspection.tracks[0].frameRate, ratesFromFfprobe(path("vfr.mp4")).at(0).packetRate, 1e-3);
  // The last kept frame, 27, starts at 27 / 30 = 0.9 s and lasts 1/30 s, so the mean is 20 /
  // 0.933, about 21.4 per second.
  EXPECT_NEAR(*inspection.tracks[0].frameRate, 20 / (0.9 + 1.0 / 30), 0.05);
}

// Shared bytes are inspected once while they live; bytes that come after
// them, which may sit where the released ones were, are inspected afresh.
TEST_F(MediaInspectionTest, SharedBytesAreAnsweredForWhatTheyHold) {
  auto wav = std::make_shared<const Bytes>(file("tone.wav"));
  const MediaInspection first = inspectMedia(wav);
  EXPECT_EQ(first.inputFormat, "WAVE");
  EXPECT_EQ(inspectMedia(wav).duration, first.duration);
  const std::size_t size = wav->size();
  // Drops the only owner, so the memo's weak pointer expires and its entry can no longer match.
  wav.reset();

  const auto other = std::make_shared<const Bytes>(file("clip.mp4"));
  const MediaInspection second = inspectMedia(other);
  EXPECT_EQ(second.inputFormat, "MP4");
  EXPECT_EQ(second.tracks.size(), 2u);
  // A buffer of the old size is the likeliest to land at the released address; an answer looked up
  // by address would return the WAVE result instead of failing.
  EXPECT_THROW(inspectMedia(std::make_shared<const Bytes>(Bytes(size, 0))), Failure);
}

// The stream is copied, so the coded picture stays 320x240 and the swapped size can come from the
// rotation alone.
TEST_F(MediaInspectionTest, SwapsTheDisplaySizeOfARotatedVideo) {
  const Bytes bytes =
      test::makeMedia(*folder_, "rotated.mp4", "-i '" + path("clip.mp4") + "' -c copy -metadata:s:v:0 rotate=90");
  const MediaInspection inspection = inspectMedia(bytes);
  ASSERT_FALSE(inspection.tracks.empty());
  EXPECT_EQ(inspection.tracks[0].width, 240);
  EXPECT_EQ(inspection.tracks[0].height, 320);
}

TEST_F(MediaInspectionTest, StretchesTheDisplayWidthByThePixelAspectRatio) {
  const Bytes bytes = test::makeMedia(*folder_, "wide.mkv",
                                      "-f lavfi -i testsrc2=size=320x240:rate=25:duration=0.5,setsar=3/2 " + kH264);
  const MediaInspection inspection = inspectMedia(bytes);
  ASSERT_FALSE(inspection.tracks.empty());
  // 320 coded pixels times 3/2 make 480; the height is left as coded.
  EXPECT_EQ(inspection.tracks[0].width, 480);
  EXPECT_EQ(inspection.tracks[0].height, 240);
}

TEST_F(MediaInspectionTest, LeavesCoverArtOutOfTheTracks) {
  const Bytes bytes = test::makeMedia(
      *folder_, "covered.mp3",
      "-i '" + path("tone.mp3") + "' -f lavfi -i color=red:size=64x64:duration=0.04 -map 0 -map 1 -c:a copy -c:v png "
      "-disposition:v:0 attached_pic -frames:v 1");
  const MediaInspection inspection = inspectMedia(bytes);
  // The picture is a second, video-type stream in the file, marked as attached; counting it would
  // give two tracks.
  ASSERT_EQ(inspection.tracks.size(), 1u);
  EXPECT_EQ(inspection.tracks[0].type, "audio");
}

TEST_F(MediaInspectionTest, RefusesWhatNoContainerReaderAccepts) {
  expectUnsupported(Bytes{});
  const std::string text = "This is a text file that was renamed to .mp4 by someone.";
  expectUnsupported(Bytes(text.begin(), text.end()));
  // A playlist is refused even though its text is well formed, because the media it names is not
  // in these bytes.
  const std::string playlist = "#EXTM3U\n#EXTINF:1,\nsegment0.ts\n";
  expectUnsupported(Bytes(playlist.begin(), playlist.end()));
  // An MP4 whose index was at the end, cut off before it.
  const Bytes& whole = file("clip.mp4");
  expectUnsupported(std::span(whole).first(whole.size() / 2));
}

// With faststart the index precedes the media data, so half the file still describes both tracks,
// unlike the cut clip.mp4 above. The duration must follow the packets that remain: the index still
// promises the full second, which the upper bound rules out.
TEST_F(MediaInspectionTest, MeasuresWhatIsLeftOfAFileCutShort) {
  const Bytes bytes = test::makeMedia(*folder_, "faststart.mp4",
                                      "-i '" + path("clip.mp4") + "' -c copy -movflags +faststart");
  const MediaInspection inspection = inspectMedia(std::span(bytes).first(bytes.size() / 2));
  EXPECT_EQ(inspection.inputFormat, "MP4");
  EXPECT_EQ(inspection.tracks.size(), 2u);
  EXPECT_GT(inspection.duration, 0.0);
  EXPECT_LT(inspection.duration, 1.0);
}

}  // namespace
}  // namespace corvelo
