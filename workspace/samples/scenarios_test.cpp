// Sample workflows: what each loads and sets up, and the media made on the spot.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/image/canvas.hpp"
#include "engine/image_codecs/picture_encoders.hpp"
#include "engine/layers/layer_files.hpp"
#include "workspace/samples/sample_media.hpp"
#include "workspace/test_workspace.hpp"

namespace corvelo {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;
using test::fileOf;
using test::wavBytes;
using test::WorkspaceHarness;

// memcpy lets the field sit at an offset that is not aligned for a 32-bit load. The bytes are
// taken in the machine's own order, so the comparisons below hold on a little-endian one, and
// nothing checks that at + 4 stays inside the buffer.
std::uint32_t read32(const Bytes& bytes, std::size_t at) {
  std::uint32_t value;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}
// Samples start after the 44-byte header and are interleaved, two bytes each. Frame 48007, channel
// 0 of a stereo file lies at 44 + (48007 * 2 + 0) * 2 = 192072.
std::int16_t sampleOf(const Bytes& bytes, std::size_t frame, int channels, int channel) {
  std::int16_t value;
  std::memcpy(&value, bytes.data() + 44 + (frame * channels + channel) * 2, 2);
  return value;
}

TEST(SynthesizedWav, HeaderSizeAndSamples) {
  struct Case {
    int channels, rate;
    bool tone;
    std::size_t bytes;
  };
  // Both sizes come from six seconds of sound plus the header: 48000 * 2 channels * 2 bytes * 6 +
  // 44 = 1152044, and 22050 * 1 * 2 * 6 + 44 = 264644.
  for (const Case& c : {Case{2, 48000, false, 1'152'044}, Case{1, 22050, true, 264'644}}) {
    const MediaFile wav = synthesizeWav("x.wav", c.channels, c.rate, c.tone);
    const Bytes& b = *wav.bytes;
    // Fatal on a mismatch, because the reads below index the buffer without a bounds check.
    ASSERT_EQ(b.size(), c.bytes);
    EXPECT_EQ(wav.mimeType, "audio/wav");
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    // The RIFF length leaves out its own first 8 bytes, while the data length at offset 40 leaves
    // out the whole 44-byte header.
    EXPECT_EQ(read32(b, 4), c.bytes - 8);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(read32(b, 24), static_cast<std::uint32_t>(c.rate));
    EXPECT_EQ(read32(b, 28), static_cast<std::uint32_t>(c.rate * c.channels * 2));
    EXPECT_EQ(read32(b, 40), c.bytes - 44);
    EXPECT_EQ(sampleOf(b, 0, c.channels, 0), 0);  // faded in from silence
    // One second in, past the fade: the melody's third note (392 Hz) or the tone's.
    const double t = 1.0 + 7.0 / c.rate;
    // At exactly one second a whole-number frequency such as 392 Hz crosses zero, which would
    // match silence too. Seven frames later the stereo case expects about 3720.
    const double f = c.tone ? 180 + 40 * std::sin(3 * t) : 392;
    const double want = 0.22 * (std::sin(2 * M_PI * f * t) + 0.25 * std::sin(4 * M_PI * f * t)) * 32767;
    // One step of tolerance accepts either rounding or truncation to 16 bits.
    EXPECT_NEAR(sampleOf(b, c.rate + 7, c.channels, 0), want, 1);
  }
}

TEST(GeneratedSamples, APngWithTransparencyAndAJpeg) {
  const auto samples = generatedSamples();
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(samples[0].name, "Synthetic transparent graphic.png");
  EXPECT_EQ(samples[1].name, "Synthetic color gradient.jpg");
  // The PNG signature has its letters from the second byte on, hence index 1; a JPEG begins with
  // 0xff.
  EXPECT_EQ((*samples[0].bytes)[1], 'P');
  EXPECT_EQ((*samples[1].bytes)[0], 0xff);
}

// Encodes a canvas nothing was drawn on, so just the size and the format tell these pictures
// apart.
SharedBytes pictureBytes(int width, int height, bool jpeg) {
  Canvas canvas(width, height);
  return std::make_shared<const Bytes>(jpeg ? encodeJpeg(canvas, 80) : encodePng(canvas));
}

class Scenarios : public ::testing::Test {
 protected:
  Scenarios() {
    // FakeHost::programFile looks paths up here without taking the lock, so the map is filled
    // before a test posts its first load. A path left out answers null, which the missing-resource
    // test relies on.
    auto& files = harness.host.programFiles;
    files["/fixtures/sample-image-1.jpg"] = pictureBytes(120, 80, true);
    files["/fixtures/sample-image-2.jpg"] = pictureBytes(60, 90, true);
    files["/fixtures/sample-image-3.png"] = pictureBytes(72, 72, false);
    // A sounding stand-in for the clips: the workflows' settings apply the same.
    files["/fixtures/city-traffic.mp4"] = std::make_shared<const Bytes>(wavBytes(80'000));
  }
  // Blocks the test thread until the session calls `done`, so a state read afterwards is that of
  // the finished load. A load that never called it would hang the test.
  void load(const std::string& id) {
    harness.await([&](auto done) { harness.session->loadScenario(id, done); });
  }
  WorkspaceHarness harness;
};

TEST_F(Scenarios, ALoopingGifFromThreePhotosBecomesCombinedImages) {
  // This file takes index 0, which is why the checks on the workflow's own files start at index 1.
  harness.add({fileOf("mine.wav", wavBytes(1600))});
  load("images-gif");
  const Workspace state = harness.state();
  ASSERT_EQ(state.items.size(), 4u);
  // Only the workflow's files are enabled; the one already there stays, unchecked.
  EXPECT_THAT(state.selected, ElementsAre(state.items[1].id, state.items[2].id, state.items[3].id));
  for (std::size_t i = 1; i < 4; ++i) {
    const OutputSettings& s = state.items[i].settings;
    EXPECT_EQ(s.format, OutputFormat::gif);
    EXPECT_EQ(s.resizeMode, "both");
    EXPECT_EQ(s.width, 320);
    EXPECT_EQ(s.height, 320);
    EXPECT_EQ(s.fit, "contain");
    EXPECT_EQ(s.gifColors, 128);
    EXPECT_EQ(state.items[i].analyticsSource, "sample");
  }
  EXPECT_EQ(state.items[1].name, "City landscape.jpg");
  EXPECT_EQ(state.items[3].name, "City transparent badge.png");
  // Three images at 0.75 seconds each give the 2.25 seconds named in the message below.
  EXPECT_EQ(state.sequence.seconds, 0.75);
  EXPECT_FALSE(state.joinSelected);
  EXPECT_TRUE(state.batchSession);
  EXPECT_FALSE(state.editing);
  EXPECT_FALSE(state.adding);
  EXPECT_EQ(state.message,
            "Loaded 3/3 files: Make a looping GIF from three photos. Play the combined preview, drag the file grips "
            "to change the sequence, then export one GIF. Each image is shown for 0.75 seconds. What to check: One "
            "320 \u00d7 320 GIF, 2.25 seconds long, looping forever. Fit preserves each image with a white "
            "background. The size and save review describe one combined file.");
}

TEST_F(Scenarios, AnAssistantWorkflowLeavesSettingsAndWaitsWithItsRequest) {
  load("ai-sunset");
  Workspace state = harness.state();
  ASSERT_EQ(state.items.size(), 1u);
  EXPECT_EQ(state.items[0].settings.resizeMode, "original");
  EXPECT_EQ(state.fileAssistDrafts.at(state.items[0].id)["prompt"], "Replace the sky with a sunset.");

  load("ai-optimize");
  state = harness.state();
  // Loads add to the queue: the sunset photo stays at index 0 and the three new ones take 1 to 3,
  // so the next workflow's first photo lands at index 4.
  ASSERT_EQ(state.items.size(), 4u);
  EXPECT_EQ(state.batchAssistDraft.prompt, "Optimize these images for under 250 KB each. Keep the original dimensions.");
  EXPECT_THAT(state.batchAssistDraft.ids, ElementsAre(state.items[1].id, state.items[2].id, state.items[3].id));
  // Photos without a request are made web-ready.
  load("catalog");
  const OutputSettings& s = harness.state().items[4].settings;
  EXPECT_EQ(s.format, OutputFormat::jpg);
  EXPECT_EQ(s.width, 800);
  EXPECT_EQ(s.quality, 65);
}

TEST_F(Scenarios, ClipWorkflowsSetTheirLayersTrimAndSound) {
  load("replace-audio");
  Workspace state = harness.state();
  ASSERT_EQ(state.items.size(), 1u);
  const OutputSettings& replaced = state.items[0].settings;
  EXPECT_TRUE(replaced.mute);
  // Fatal when absent, since the next line dereferences the layers.
  ASSERT_TRUE(replaced.layers);
  const nlohmann::json& melody = replaced.layers->front();
  EXPECT_EQ(melody["mode"], "replace");
  // The layer ends with the clip, so it covers the sound that `mute` takes away up to the last
  // moment.
  EXPECT_EQ(melody["end"], state.items[0].facts.duration);
  // The melody is kept with the page's layer files, so an export finds it.
  ASSERT_TRUE(state.layerFiles);
  EXPECT_TRUE(state.layerFiles->byId.contains(melody["file"]["id"].get<std::string>()));

  load("captions");
  const nlohmann::json captions = harness.state().items[1].settings.layers->front();
  EXPECT_EQ(captions["kind"], "subtitles");
  EXPECT_FALSE(captions.contains("anchor"));
  EXPECT_EQ(captions["cues"][1]["text"], "Watch the traffic go by");

  load("gif");
  // Copied out, because state() returns a temporary workspace. Index 2 follows from the two clips
  // loaded before it in this test.
  const SourceItem gif = harness.state().items[2];
  EXPECT_EQ(gif.settings.format, OutputFormat::gif);
  EXPECT_EQ(gif.settings.start, 0.5);
  EXPECT_EQ(gif.settings.end, 3.5);
  // The preview cursor follows the trim's start rather than staying at zero.
  EXPECT_EQ(gif.cursor(), 0.5);
  EXPECT_EQ(gif.settings.layers->front()["text"], "A moment in the city");
}

TEST_F(Scenarios, AMissingResourceStopsTheWorkflowWithItsName) {
  // The constructor registers no file for a clip this workflow needs, so the lookup answers null.
  // The queue must then stay empty and `adding` must be cleared, or later commands would be
  // refused.
  load("batch-video");
  const Workspace state = harness.state();
  EXPECT_EQ(state.message,
            "Could not load scenario: Error: Fixture unavailable: City buses camera footage.mp4 (404)");
  EXPECT_TRUE(state.items.empty());
  EXPECT_FALSE(state.adding);
}

}  // namespace
}  // namespace corvelo
