// The sample media made at build time: each file is there, is the kind of
// media its name promises, and is listed in the provenance record and on the
// credits page.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/failure.hpp"
#include "engine/image_codecs/image_inspection.hpp"
#include "engine/image_codecs/still_image_decode.hpp"
#include "engine/image_codecs/still_image_type.hpp"
#include "engine/media/memory_io.hpp"
#include "engine/probe/source_probe.hpp"

namespace corvelo {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = CORVELO_FIXTURES_DIR;
const fs::path kCredits = CORVELO_SAMPLE_CREDITS_DIR;

// A file that cannot be opened gives an empty string, so a missing sample shows up as a failed
// check in the calling test and not as an exception from here.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Wraps a sample as the MediaFile the engine's readers take. The bytes are copied into shared
// ownership, so the result does not depend on the local text.
MediaFile fixture(const std::string& name, const std::string& mediaType) {
  const std::string text = readFile(kFixtures / name);
  return MediaFile{name, mediaType, std::make_shared<const Bytes>(text.begin(), text.end()), 0};
}

// One row of the tables below. A width of 0 marks a sound: the probe test derives both the
// expected kind and the expected container from it.
struct Expected {
  const char* file;
  const char* mediaType;
  int width;
  int height;
  double seconds;  // 0 for still images
  bool audio;
};

// Durations are checked to within a quarter of a second.
const Expected kMedia[] = {
    {"big-buck-bunny.mp4", "video/mp4", 640, 360, 6, true},
    {"city-traffic.mp4", "video/mp4", 1920, 1080, 5, true},
    {"city-buses.mp4", "video/mp4", 1280, 720, 10, true},
    {"city-traffic-stream.mp4", "video/mp4", 960, 540, 15, true},
    {"flower.mp4", "video/mp4", 540, 960, 6, false},
    {"music.mp3", "audio/mpeg", 0, 0, 3.2, true},
    {"t-rex-roar.mp3", "audio/mpeg", 0, 0, 3, true},
};

const Expected kStills[] = {
    {"sample-image-1.jpg", "image/jpeg", 1200, 800, 0, false},
    {"sample-image-2.jpg", "image/jpeg", 600, 900, 0, false},
    {"sample-image-3.png", "image/png", 720, 720, 0, false},
    {"grapefruit.jpg", "image/jpeg", 1200, 900, 0, false},
};

struct ExpectedGif {
  const char* file;
  int width;
  int height;
  int frames;
};

const ExpectedGif kGifs[] = {
    {"bouncing-ball.gif", 320, 240, 36},
    {"rotating-earth.gif", 200, 200, 40},
};

TEST(SampleMedia, ClipsAndSoundsProbeAsTheirKindAndContainer) {
  for (const Expected& expected : kMedia) {
    SCOPED_TRACE(expected.file);
    const ProbedSource probed = probeSource(fixture(expected.file, expected.mediaType));
    const bool video = expected.width > 0;
    EXPECT_EQ(probed.facts.kind, video ? SourceKind::video : SourceKind::audio);
    EXPECT_EQ(probed.facts.inputFormat, video ? "MP4" : "MP3");
    EXPECT_EQ(probed.facts.width, expected.width);
    EXPECT_EQ(probed.facts.height, expected.height);
    // For music.mp3, listed at 3.2 seconds, anything from 2.95 to 3.45 passes.
    EXPECT_NEAR(probed.facts.duration, expected.seconds, 0.25);
    EXPECT_EQ(probed.facts.audio, expected.audio);
  }
}

TEST(SampleMedia, StillsDecodeAtTheirSizeAndTheBadgeIsRoundAndTransparentOutside) {
  for (const Expected& expected : kStills) {
    SCOPED_TRACE(expected.file);
    const MediaFile file = fixture(expected.file, expected.mediaType);
    // The type is detected from the file's content, so a JPEG saved under a .png name would fail
    // here.
    EXPECT_EQ(detectStillImageType(file.view()), std::string(expected.mediaType) == "image/png" ? "png" : "jpg");
    const ImageFacts facts = inspectImage(file);
    EXPECT_EQ(facts.width, expected.width);
    EXPECT_EQ(facts.height, expected.height);
  }
  const Canvas badge = loadImage(fixture("sample-image-3.png", "image/png"));
  const Bytes rgba = badge.readRgba();
  // Pixels lie row by row, four bytes each, with alpha last. For (360, 360) in the 720 wide badge
  // that is (360 × 720 + 360) × 4 + 3 = byte 1,038,243. The cast keeps the arithmetic in size_t.
  auto alphaAt = [&](int x, int y) { return rgba[(static_cast<std::size_t>(y) * badge.width() + x) * 4 + 3]; };
  EXPECT_EQ(alphaAt(0, 0), 0);
  EXPECT_EQ(alphaAt(360, 360 - 302 - 4), 0);  // just outside the circle of radius 0.42 × 720
  // The radius is 302.4, so y = 62 lies 298 pixels above the centre and inside, while y = 54 above
  // lies 306 away and outside. The margin of about four pixels keeps both samples off the edge
  // itself, where alpha may be partial.
  EXPECT_EQ(alphaAt(360, 360 - 302 + 4), 255);
  EXPECT_EQ(alphaAt(360, 360), 255);
}

TEST(SampleMedia, GifsAreLoopingAnimationsOfTheirFrameCount) {
  for (const ExpectedGif& expected : kGifs) {
    SCOPED_TRACE(expected.file);
    const MediaFile file = fixture(expected.file, "image/gif");
    // A std::string keeps zero bytes, so the loop extension below can be searched for whole. Its
    // length is given as 16 because it contains zeros: 11 characters of name, 4 bytes of data and
    // the literal's own closing zero, which matches the block's terminator.
    const std::string text(file.bytes->begin(), file.bytes->end());
    EXPECT_EQ(text.substr(0, 6), "GIF89a");
    // The application extension that makes the animation loop forever.
    EXPECT_NE(text.find(std::string("NETSCAPE2.0\x03\x01\x00\x00", 16)), std::string::npos);
    MemoryInput input(file.view(), av_find_input_format("gif"));
    ASSERT_GE(avformat_find_stream_info(input.get(), nullptr), 0);
    // These must be ASSERTs: streams[0] is read next and would not exist in a file without
    // streams.
    ASSERT_EQ(input->nb_streams, 1u);
    EXPECT_EQ(input->streams[0]->codecpar->width, expected.width);
    EXPECT_EQ(input->streams[0]->codecpar->height, expected.height);
    int frames = 0;
    AVPacket* packet = av_packet_alloc();
    // Counts packets without decoding them, as the GIF demuxer delivers one per frame. Each packet
    // is unreferenced before the next read, because av_read_frame() hands over a new reference
    // every time.
    while (av_read_frame(input.get(), packet) >= 0) {
      ++frames;
      av_packet_unref(packet);
    }
    av_packet_free(&packet);
    EXPECT_EQ(frames, expected.frames);
  }
}

TEST(SampleMedia, ProvenanceListsEveryFileAsOurOwnAndNothingElseIsShipped) {
  const auto provenance = nlohmann::json::parse(readFile(kFixtures / "provenance.json"));
  std::set<std::string> listed;
  for (const auto& entry : provenance.at("files")) {
    const std::string file = entry.at("file");
    SCOPED_TRACE(file);
    listed.insert(file);
    EXPECT_TRUE(entry.at("generated").get<bool>());
    EXPECT_TRUE(entry.at("outsideSources").empty());
    // The apostrophe is the typographic U+2019. A plain one in the record would not match.
    EXPECT_NE(entry.at("origin").get<std::string>().find("Corvelo\u2019s own build tool"), std::string::npos);
    EXPECT_EQ(entry.at("bytes").get<std::uintmax_t>(), fs::file_size(kFixtures / file));
  }
  std::set<std::string> shipped;
  std::uintmax_t total = 0;
  for (const auto& item : fs::directory_iterator(kFixtures)) {
    // The record does not list itself, so it is left out before the two sets are compared.
    if (item.path().filename() == "provenance.json") continue;
    shipped.insert(item.path().filename().string());
    total += item.file_size();
  }
  // Comparing the sets catches both directions: a listed file that is absent and a file in the
  // folder that nobody listed.
  EXPECT_EQ(listed, shipped);
  // 7 clips and sounds, 4 stills and 2 GIFs, as in the tables above. A new sample needs a row
  // there and a new count here.
  EXPECT_EQ(shipped.size(), 13u);
  EXPECT_LT(total, 6u * 1024 * 1024) << "the sample media should stay a few megabytes";
}

TEST(SampleMedia, CreditsPageNamesEveryFileAndUsesOnlyALinkedStylesheet) {
  const std::string page = readFile(kCredits / "sample-credits.html");
  EXPECT_NE(page.find("<title>Corvelo sample media credits</title>"), std::string::npos);
  EXPECT_NE(page.find("<h1>Corvelo sample media credits</h1>"), std::string::npos);
  // This loop does not skip provenance.json, so the page has to link the record as well as the
  // media.
  for (const auto& item : fs::directory_iterator(kFixtures)) {
    const std::string link = "href=\"/fixtures/" + item.path().filename().string() + "\"";
    EXPECT_NE(page.find(link), std::string::npos) << link;
  }
  // The page is served under a policy without inline scripts or style elements.
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<style"), std::string::npos);
  EXPECT_EQ(page.find("style=\""), std::string::npos);
  const auto sheet = page.find("<link rel=\"stylesheet\" href=\"/");
  // Without this stop, adding to npos would wrap round and the name would be cut from an unrelated
  // place in the page.
  ASSERT_NE(sheet, std::string::npos);
  const auto nameStart = sheet + std::string("<link rel=\"stylesheet\" href=\"/").size();
  // The name runs from after the leading slash to the closing quote, and must be a file beside the
  // page.
  const std::string sheetName = page.substr(nameStart, page.find('"', nameStart) - nameStart);
  EXPECT_TRUE(fs::is_regular_file(kCredits / sheetName)) << sheetName;
}

}  // namespace
}  // namespace corvelo
