/*
 * Runs probeSource on media generated with FFmpeg arguments and on damaged or disguised copies of
 * it. Three movies are made once for the suite and shared; a test that needs other bytes makes its
 * own or alters a copy, so the order of the tests does not matter. Refusals are compared by their
 * full sentence through failureOf, and accepted files by their facts, their JSON and whether the
 * bytes pointer is still the original one.
 */
#include "engine/probe/source_probe.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/failure.hpp"
#include "engine/image_codecs/test_files.hpp"
#include "engine/probe/big_endian.hpp"
#include "engine/probe/box_walk.hpp"
#include "engine/probe/test_media.hpp"

namespace corvelo {
namespace {

using test::mediaFile;
using test::TestFolder;

// One second of video at 25 frames a second with a 48000 Hz tone, mixed to two channels. The test
// of a video's facts expects these numbers.
const std::string kClip =
    "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 "
    "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -ac 2 ";
const char* kUnsupported = "Input has an unsupported or unrecognizable format.";
const char* kEveryTrack = "This browser cannot decode every track in this file.";

// Returns a marker when nothing is thrown, so an unexpected success shows up as a mismatch in the
// caller's comparison. Exceptions other than Failure pass through.
std::string failureOf(const MediaFile& file, StillProbe still = StillProbe::full) {
  try {
    probeSource(file, still);
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "(no failure)";
}

// Finds the first direct child of the given type. EXPECT_NE does not stop the test, so a missing
// child yields an empty Box instead of a dereferenced end iterator.
Box child(const Bytes& bytes, const Box& parent, const std::string& type) {
  const auto boxes = walkBoxes(bytes, parent.contentStart, parent.end);
  const auto found = std::find_if(boxes.begin(), boxes.end(), [&](const Box& b) { return b.type == type; });
  EXPECT_NE(found, boxes.end()) << type;
  return found == boxes.end() ? Box{} : *found;
}

// Turns a movie with one video and two stereo AAC tracks into the layout of a
// phone recording: the first audio track's sample entry becomes "apac" (its
// AAC configuration hidden, so that no reader takes it for AAC) and the two
// audio tracks get the given alternate groups.
Bytes asPhoneRecording(Bytes bytes, std::uint16_t spatialGroup, std::uint16_t stereoGroup) {
  // A made-up box whose content is the whole file, so that child can search the top level the same
  // way as the inside of a real box.
  const Box file{"", 0, 0, bytes.size()};
  const Box moov = child(bytes, file, "moov");
  const auto traks = walkBoxes(bytes, moov.contentStart, moov.end);
  std::vector<Box> tracks;
  std::copy_if(traks.begin(), traks.end(), std::back_inserter(tracks), [](const Box& b) { return b.type == "trak"; });
  EXPECT_EQ(tracks.size(), 3u);
  // The content of "stsd" opens with four bytes of version and flags and a four-byte entry count.
  // The first sample entry therefore starts at 8, and its type, which follows the entry's own
  // four-byte size, at 12.
  const Box stsd = child(bytes, child(bytes, child(bytes, child(bytes, tracks[1], "mdia"), "minf"), "stbl"), "stsd");
  EXPECT_TRUE(hasCodeAt(bytes, stsd.contentStart + 12, "mp4a"));
  const auto entry = bytes.begin() + static_cast<std::ptrdiff_t>(stsd.contentStart + 8);
  std::copy_n("apac", 4, entry + 4);
  const std::string esds = "esds";
  // The entry's size, read from its first four bytes, bounds the search, so the other audio
  // track's "esds" is out of reach.
  const auto configuration = std::search(entry, entry + readBe32(bytes, stsd.contentStart + 8), esds.begin(), esds.end());
  EXPECT_NE(configuration, bytes.end());
  std::copy_n("free", 4, configuration);
  const std::uint16_t groups[] = {spatialGroup, stereoGroup};
  for (int i = 0; i < 2; ++i) {
    // Track 0 is the video, so the groups go to tracks 1 and 2. Each is written high byte first:
    // group 1 becomes the bytes 0 and 1.
    const Box tkhd = child(bytes, tracks[static_cast<std::size_t>(i + 1)], "tkhd");
    EXPECT_EQ(bytes[tkhd.contentStart], 0);  // version 0: the group is at 34
    bytes[tkhd.contentStart + 34] = static_cast<std::uint8_t>(groups[i] >> 8);
    bytes[tkhd.contentStart + 35] = static_cast<std::uint8_t>(groups[i]);
  }
  return bytes;
}

// Holds the movies shared by the tests. The folder is created before anything is made in it and
// deleted after the buffers. The tests must treat the buffers as read-only, since a change would
// carry over into later tests.
class SourceProbeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TestFolder();
    clip_ = new Bytes(test::makeMedia(*folder_, "clip.mp4", kClip));
    movie_ = new Bytes(test::makeMedia(*folder_, "clip.mov", kClip));
    // The mapping fixes the track order that asPhoneRecording counts on: the video, then the audio
    // that will pose as spatial, then the stereo alternative. "-ac 2" applies to both audio
    // tracks.
    twoAudio_ = new Bytes(test::makeMedia(
        *folder_, "phone.mov",
        "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -f lavfi -i sine=duration=1 -f lavfi "
        "-i sine=frequency=220:duration=1 -map 0 -map 1 -map 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p "
        "-c:a aac -ac 2"));
  }
  static void TearDownTestSuite() {
    delete clip_;
    delete movie_;
    delete twoAudio_;
    delete folder_;
  }
  static TestFolder* folder_;
  static Bytes* clip_;
  static Bytes* movie_;
  static Bytes* twoAudio_;
};
TestFolder* SourceProbeTest::folder_ = nullptr;
Bytes* SourceProbeTest::clip_ = nullptr;
Bytes* SourceProbeTest::movie_ = nullptr;
Bytes* SourceProbeTest::twoAudio_ = nullptr;

TEST_F(SourceProbeTest, RecordsTheFactsOfAVideo) {
  const MediaFile file = mediaFile("clip.mp4", *clip_, "video/mp4");
  const ProbedSource probed = probeSource(file);
  // Equal pointers: an ordinary clip passes through preferStereoTrack without being copied.
  EXPECT_EQ(probed.file.bytes, file.bytes);
  const SourceFacts& facts = probed.facts;
  EXPECT_EQ(facts.kind, SourceKind::video);
  EXPECT_EQ(facts.inputFormat, "MP4");
  // AAC is coded in blocks of 1024 samples, about 21 ms at 48000 Hz, so the audio need not end on
  // exactly one second.
  EXPECT_NEAR(facts.duration, 1.0, 0.05);
  EXPECT_EQ(facts.width, 320);
  EXPECT_EQ(facts.height, 240);
  EXPECT_NEAR(facts.frameRate.value_or(0), 25.0, 0.5);
  // A missing video bitrate would count as 0 and could not be greater, so this also shows that the
  // value is present.
  EXPECT_GT(facts.videoBitrate.value_or(0), facts.audioBitrate.value_or(0));
  EXPECT_GT(facts.audioBitrate.value_or(0), 0);
  EXPECT_EQ(facts.audioRate, 48000);
  EXPECT_EQ(facts.audioChannels, 2);
  EXPECT_TRUE(facts.audio);
  EXPECT_FALSE(probed.notice);

  const nlohmann::json json = probeFactsJson(probed);
  EXPECT_EQ(json["kind"], "video");
  EXPECT_EQ(json["inputFormat"], "MP4");
  EXPECT_EQ(json["width"], 320);
  EXPECT_EQ(json["audioRate"], 48000);
  EXPECT_EQ(json["videoBitrate"], *facts.videoBitrate);
  EXPECT_TRUE(json["audio"].get<bool>());
  EXPECT_FALSE(json.contains("videoFormatNotice"));
}

TEST_F(SourceProbeTest, RecordsTheFactsOfAnAudioFile) {
  const Bytes wave = test::makeMedia(*folder_, "tone.wav", "-f lavfi -i sine=sample_rate=44100:duration=0.5 -ac 2");
  const ProbedSource probed = probeSource(mediaFile("tone.wav", wave));
  const SourceFacts& facts = probed.facts;
  EXPECT_EQ(facts.kind, SourceKind::audio);
  EXPECT_EQ(facts.inputFormat, "WAVE");
  EXPECT_NEAR(facts.duration, 0.5, 0.01);
  EXPECT_EQ(facts.width, 0);
  EXPECT_EQ(facts.height, 0);
  // Uncompressed audio gives an exact figure: 44100 samples × 2 channels × 16 bits is 1,411,200
  // bits per second.
  EXPECT_EQ(facts.audioBitrate, 44100 * 2 * 16);
  EXPECT_EQ(facts.audioChannels, 2);
  const nlohmann::json json = probeFactsJson(probed);
  EXPECT_FALSE(json.contains("frameRate"));
  EXPECT_FALSE(json.contains("videoBitrate"));
  // Width and height are plain numbers and are written even when 0, while the optional rates above
  // are left out.
  EXPECT_EQ(json["height"], 0);
}

TEST_F(SourceProbeTest, NamesTheContainerByItsBytesNotItsName) {
  // QuickTime with the "qt  " brand, named like an MP4.
  EXPECT_EQ(probeSource(mediaFile("CLIP.MP4", *movie_, "video/mp4")).facts.inputFormat, "QuickTime File Format");
}

TEST_F(SourceProbeTest, RefusesFilesItCannotUse) {
  const std::string text = "just some notes, not a video";
  // A WAVE header whose data chunk is empty.
  Bytes silentWave = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                      0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
  struct Case {
    MediaFile file;
    std::string failure;
  };
  // The name and media type choose the branch and the content is judged afterwards. The first half
  // of the clip is refused as unrecognizable because the MP4 muxer writes the "moov" box after the
  // media data by default. The silent WAVE is recognized and fails only on its duration. The last
  // four cases all hold a valid video, sent by a GIF or image name or type to a branch that cannot
  // use it.
  const Case cases[] = {
      {mediaFile("notes.mp4", Bytes(text.begin(), text.end())), kUnsupported},
      {mediaFile("empty.mov", {}), kUnsupported},
      {mediaFile("half.mp4", Bytes(clip_->begin(), clip_->begin() + static_cast<std::ptrdiff_t>(clip_->size() / 2))),
       kUnsupported},
      {mediaFile("silence.wav", silentWave), "Choose a finite media file."},
      {mediaFile("anim.GIF", *clip_), "This file is not a GIF image."},
      {mediaFile("noname", *clip_, "image/gif"), "This file is not a GIF image."},
      {mediaFile("photo.Jpeg", *clip_), "Choose a static PNG, JPEG, WebP, AVIF or HEIC image."},
      {mediaFile("picture", *clip_, "image/png"), "Choose a static PNG, JPEG, WebP, AVIF or HEIC image."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.name);
    EXPECT_EQ(failureOf(c.file), c.failure);
  }
}

TEST_F(SourceProbeTest, GifOfSeveralFramesIsAnAnimatedSource) {
  const Bytes animated = test::makeMedia(*folder_, "anim.gif", "-f lavfi -i testsrc=size=90x60:rate=8:duration=1.5");
  ASSERT_FALSE(animated.empty());
  // Only the name marks this as a GIF, so the upper-case ending has to be matched without regard
  // to case.
  const ProbedSource clip = probeSource(mediaFile("Anim.GIF", animated));
  EXPECT_EQ(clip.facts.kind, SourceKind::video);
  EXPECT_EQ(clip.facts.inputFormat, "GIF");
  // Eight frames a second is 12.5 hundredths each, but GIF stores delays in whole hundredths, so
  // the sum may be slightly off.
  EXPECT_NEAR(clip.facts.duration, 1.5, 0.02);  // 12 frames of 12 or 13 hundredths
  EXPECT_EQ(clip.facts.width, 90);
  EXPECT_EQ(clip.facts.height, 60);
  EXPECT_FALSE(clip.facts.audio);
  EXPECT_FALSE(clip.image);
}

// The still picture comes from inspectImage, which decodes GIF bytes with
// the GIF reader.
TEST_F(SourceProbeTest, GifOfOneFrameIsAStillImage) {
  const Bytes still = test::makeMedia(*folder_, "still.gif", "-f lavfi -i testsrc=size=90x60 -frames:v 1");
  ASSERT_FALSE(still.empty());
  // The name has no ending here, so the media type alone leads to the GIF branch.
  const ProbedSource picture = probeSource(mediaFile("still", still, "image/gif"));
  EXPECT_EQ(picture.facts.kind, SourceKind::image);
  EXPECT_EQ(picture.facts.inputFormat, "GIF");
  // A still picture has no duration; the demand for a positive one applies only to the audio and
  // video branch.
  EXPECT_EQ(picture.facts.duration, 0);
  EXPECT_EQ(picture.facts.width, 90);
  EXPECT_EQ(picture.facts.height, 60);
  ASSERT_TRUE(picture.image);
  EXPECT_FALSE(picture.image->thumbnail.empty());
}

TEST_F(SourceProbeTest, TypesStillImagesByTheirContent) {
  // A JPEG saved under a PNG name is kept as a JPEG, under its own name.
  const Bytes jpeg = test::makeMedia(*folder_, "photo.jpg", "-f lavfi -i testsrc2=size=320x200 -frames:v 1");
  ASSERT_FALSE(jpeg.empty());
  const MediaFile original = mediaFile("holiday.png", jpeg);
  const ProbedSource probed = probeSource(original);
  EXPECT_EQ(probed.facts.kind, SourceKind::image);
  EXPECT_EQ(probed.facts.inputFormat, "JPG");
  EXPECT_EQ(probed.facts.duration, 0);
  EXPECT_EQ(probed.facts.width, 320);
  EXPECT_EQ(probed.facts.height, 200);
  EXPECT_FALSE(probed.facts.audio);
  EXPECT_EQ(probed.file.name, "holiday.png");
  EXPECT_EQ(probed.file.mimeType, "image/jpeg");
  EXPECT_EQ(probed.file.bytes, original.bytes);  // re-typed, not copied
  ASSERT_TRUE(probed.image);
  EXPECT_FALSE(probed.image->thumbnail.empty());
}

// Reading a still image's facts from its headers finds what decoding it
// finds: the upright size, the type and the re-typed file.
TEST_F(SourceProbeTest, ReadsStillFactsFromHeadersAsADecodeFindsThem) {
  const Bytes jpeg = test::makeMedia(*folder_, "wide.jpg", "-f lavfi -i testsrc2=size=320x200 -frames:v 1");
  ASSERT_FALSE(jpeg.empty());
  struct Case {
    std::string name;
    Bytes bytes;
    int width, height;  // upright
  };
  std::vector<Case> cases = {
      {"turned.jpg", test::withOrientation(jpeg, 6), 200, 320},  // a quarter turn clockwise
      {"photo.png", test::makeMedia(*folder_, "p.png", "-f lavfi -i testsrc2=size=300x100 -frames:v 1"), 300, 100},
      {"photo.webp", test::makeMedia(*folder_, "p.webp", "-f lavfi -i testsrc2=size=120x90 -frames:v 1 -c:v libwebp"),
       120, 90},
      {"still.gif", test::makeMedia(*folder_, "s.gif", "-f lavfi -i testsrc=size=90x60 -frames:v 1"), 90, 60},
      {"named.png", jpeg, 320, 200},  // typed by its content
  };
  // The AVIF is converted from p.png, which the photo.png case above has just made, so this must
  // come after the list. Its 300 × 100 picture becomes 100 × 300 upright. Without the tool the
  // case is left out and the test still passes.
  if (test::haveTool("avifenc") &&
      test::runTool("avifenc -s 10 --irot 1 '" + *folder_ / "p.png" + "' '" + *folder_ / "turned.avif" + "'")) {
    cases.push_back({"turned.avif", test::readBytes(*folder_ / "turned.avif"), 100, 300});  // a quarter turn
  }
  // An empty result means no HEIC sample could be made, and the case is skipped.
  if (const Bytes heic = test::makeHeic(); !heic.empty()) cases.push_back({"photo.heic", heic, 16, 8});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    const MediaFile file = mediaFile(c.name, c.bytes);
    const ProbedSource decoded = probeSource(file);
    const ProbedSource read = probeSource(file, StillProbe::facts);
    // One comparison covers the kind, format, duration, size, audio fields and notice. The sizes
    // below are checked against known numbers as well, since two equal results could both be
    // wrong.
    EXPECT_EQ(probeFactsJson(read), probeFactsJson(decoded));
    EXPECT_EQ(read.facts.kind, SourceKind::image);
    EXPECT_EQ(read.facts.width, c.width);
    EXPECT_EQ(read.facts.height, c.height);
    EXPECT_EQ(read.file.mimeType, decoded.file.mimeType);
    // The same pointer: reading the facts changes the media type at most and never copies the
    // bytes.
    EXPECT_EQ(read.file.bytes, file.bytes);
    EXPECT_TRUE(decoded.image);
    EXPECT_FALSE(read.image) << "nothing decoded for a thumbnail";
  }
}

// What the headers tell is refused with the same sentence either way.
TEST_F(SourceProbeTest, RefusesStillsFromTheirHeadersAsADecodeDoes) {
  const Bytes jpeg = test::makeMedia(*folder_, "refused.jpg", "-f lavfi -i testsrc2=size=64x48 -frames:v 1");
  ASSERT_FALSE(jpeg.empty());
  struct Case {
    MediaFile file;
    std::string failure;
  };
  // 20000 × 3000 is 60 megapixels, within the limit of 64, so it is the 20000 pixel side that
  // breaks the limit of 16,384. The cut JPEG keeps its first 30 bytes, enough to be taken for a
  // JPEG but not to be read. The clip is an MP4 under a JPEG name.
  std::vector<Case> cases = {
      {mediaFile("wide.png", test::pngHeaderOnly(20000, 3000)),
       "This image is 20000 × 3000 pixels. Choose a photo up to 64 megapixels and 16,384 pixels per side."},
      {mediaFile("cut.jpg", Bytes(jpeg.begin(), jpeg.begin() + 30)), "The source image could not be decoded."},
      {mediaFile("clip.jpg", *clip_), "Choose a static PNG, JPEG, WebP, AVIF or HEIC image."},
  };
  if (const Bytes heic = test::makeHeic(); !heic.empty()) {
    // The first 40 bytes still mark the file as HEIC, so it gets the sentence for HEIC photos and
    // not the general one.
    cases.push_back({mediaFile("cut.heic", Bytes(heic.begin(), heic.begin() + 40)),
                     "This browser cannot decode this HEIC photo. Try current Safari on iPhone or Mac, or use a JPEG "
                     "copy."});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.name);
    EXPECT_EQ(failureOf(c.file), c.failure);
    EXPECT_EQ(failureOf(c.file, StillProbe::facts), c.failure);
  }
}

TEST_F(SourceProbeTest, NamesHevcWhenItsVideoCannotBeDecoded) {
  Bytes hevc = test::makeMedia(*folder_, "hevc.mp4",
                               "-f lavfi -i testsrc2=size=320x240:rate=25:duration=0.5 -c:v libx265 -preset ultrafast "
                               "-x265-params log-level=error");
  ASSERT_FALSE(hevc.empty());
  // Spoil the decoder configuration (parameter sets) the track carries.
  const std::string tag = "hvcC";
  const auto at = std::search(hevc.begin(), hevc.end(), tag.begin(), tag.end());
  ASSERT_NE(at, hevc.end());
  // Starts after the four letters of the box type and overwrites 36 bytes. The box keeps its size
  // and type, so the container still opens and the track is still known as HEVC, but its decoder
  // cannot be set up.
  std::fill(at + 4, at + 40, 0xFF);
  EXPECT_EQ(failureOf(mediaFile("hevc.mp4", hevc)),
            "This browser cannot decode this HEVC (H.265) video for editing. Try current Safari on iPhone or Mac, or "
            "use an H.264 copy.");
}

TEST_F(SourceProbeTest, UsesTheStereoTrackOfAPhoneRecording) {
  ASSERT_FALSE(twoAudio_->empty());
  // The media type is left empty and the time set to 1234, to show that the rewritten copy fills
  // in the first and keeps the second.
  const MediaFile phone{"IMG_0001.MOV", "", std::make_shared<const Bytes>(asPhoneRecording(*twoAudio_, 1, 1)), 1234};
  const ProbedSource probed = probeSource(phone);
  EXPECT_NE(probed.file.bytes, phone.bytes);
  EXPECT_EQ(probed.file.name, "IMG_0001.MOV");
  EXPECT_EQ(probed.file.mimeType, "video/quicktime");
  EXPECT_EQ(probed.file.modifiedMs, 1234);
  // The rewrite replaces bytes in place. A change of length would shift the media data away from
  // the offsets stored in the movie.
  EXPECT_EQ(probed.file.bytes->size(), phone.bytes->size());
  EXPECT_EQ(probed.notice,
            "Using the iPhone recording\u2019s stereo audio. Spatial Audio is not included in exports.");
  EXPECT_EQ(probed.facts.kind, SourceKind::video);
  // Counted on the stereo track, the only audio track left once the spatial one is hidden.
  EXPECT_EQ(probed.facts.audioChannels, 2);
  EXPECT_EQ(probeFactsJson(probed)["videoFormatNotice"], probed.notice.value_or(""));
}

TEST_F(SourceProbeTest, KeepsAPhoneRecordingWhoseTracksAreNoAlternatives) {
  // Groups 1 and 2 differ, and group 0 means that a track belongs to no group. Neither pair is
  // rewritten, so the "apac" track stays visible and the file is refused because that track cannot
  // be decoded.
  for (const auto& [spatialGroup, stereoGroup] : {std::pair{1, 2}, std::pair{0, 0}}) {
    SCOPED_TRACE(spatialGroup);
    const Bytes bytes = asPhoneRecording(*twoAudio_, static_cast<std::uint16_t>(spatialGroup),
                                         static_cast<std::uint16_t>(stereoGroup));
    EXPECT_EQ(failureOf(mediaFile("IMG_0001.MOV", bytes)), kEveryTrack);
  }
}

}  // namespace
}  // namespace corvelo
