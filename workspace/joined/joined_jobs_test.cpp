// The joined output's background work, through the session: the audio
// comparison asked for by the user and the combined file encoded ahead of its
// export, each dropped when the joined configuration changes.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "engine/probe/test_media.hpp"
#include "engine/test_folder.hpp"
#include "workspace/test_workspace.hpp"

namespace corvelo {
namespace {

using test::WorkspaceHarness;

bool holds(WorkspaceHarness& harness, const std::string& url) {
  std::lock_guard lock(harness.host.mutex);
  return harness.host.blobs.contains(url.substr(6));
}

TEST(JoinedJobs, TheAudioComparisonIsKeptForItsConfigurationOnly) {
  WorkspaceHarness harness;
  harness.add({test::fileOf("a.wav", test::wavBytes(16000)), test::fileOf("b.wav", test::wavBytes(32000))});
  harness.run([&] {
    harness.session->setBatchExport(true);
    harness.session->setJoinedFormat("wav");
    harness.session->buildJoinedAudioComparison();
  });
  EXPECT_EQ(harness.snapshot()["joined"]["comparison"]["running"], true);
  nlohmann::json snapshot = harness.snapshotWhen([](const nlohmann::json& s) {
    return s["joined"]["comparison"].contains("output") || s["joined"]["comparison"].contains("error");
  });
  const nlohmann::json comparison = snapshot["joined"]["comparison"];
  ASSERT_TRUE(comparison.contains("output")) << comparison;
  EXPECT_EQ(comparison["running"], false);
  EXPECT_EQ(comparison["reference"]["mimeType"], "audio/wav");
  // Three seconds of 48 kHz stereo 16-bit sound in each.
  EXPECT_NEAR(comparison["output"]["bytes"].get<double>(), 3 * 48000 * 4, 4096);
  EXPECT_NEAR(comparison["reference"]["bytes"].get<double>(), 3 * 48000 * 4, 4096);
  // Its size is the exact size of the joined output.
  EXPECT_EQ(snapshot["joined"]["size"]["exact"], true);

  // Another trim is another configuration: the comparison and its files go.
  harness.run([&] { harness.session->setJoinedTrimEnd(2); });
  snapshot = harness.snapshot();
  EXPECT_FALSE(snapshot["joined"]["comparison"].contains("output"));
  EXPECT_FALSE(holds(harness, comparison["output"]["url"]));
  EXPECT_FALSE(holds(harness, comparison["reference"]["url"]));
}

TEST(JoinedJobs, AComparisonCancelledOrOverrunByAChangeLeavesNothing) {
  WorkspaceHarness harness;
  harness.add({test::fileOf("a.wav", test::wavBytes(16000)), test::fileOf("b.wav", test::wavBytes(16000))});
  harness.run([&] {
    harness.session->setBatchExport(true);
    harness.session->setJoinedFormat("wav");
    harness.session->buildJoinedAudioComparison();
    harness.session->cancelJoinedAudioComparison();
  });
  nlohmann::json comparison = harness.snapshot()["joined"]["comparison"];
  EXPECT_EQ(comparison["running"], false);
  EXPECT_FALSE(comparison.contains("error"));

  // A change while it runs: its late result is dropped.
  harness.run([&] {
    harness.session->buildJoinedAudioComparison();
    harness.session->setJoinedTrimEnd(1.5);
  });
  std::this_thread::sleep_for(std::chrono::seconds(2));
  comparison = harness.snapshot()["joined"]["comparison"];
  EXPECT_EQ(comparison["running"], false);
  EXPECT_FALSE(comparison.contains("output"));
  EXPECT_FALSE(comparison.contains("error"));
}

// Pictures in a video need far less than the bitrate they are given, so the
// combined file is made ahead and its exact size shown, for GIF and video.
TEST(JoinedJobs, TheCombinedFileIsEncodedAheadAndDroppedWithItsConfiguration) {
  test::TestFolder folder;
  const Bytes png = test::makeMedia(folder, "a.png", "-f lavfi -i testsrc2=size=64x48 -frames:v 1");
  ASSERT_FALSE(png.empty());
  for (const OutputFormat format : {OutputFormat::gif, OutputFormat::mp4}) {
    SCOPED_TRACE(static_cast<int>(format));
    WorkspaceHarness harness;
    harness.add({test::fileOf("a.png", png), test::fileOf("b.png", png)});
    SettingsChange change;
    change.format = format;
    harness.run([&] { harness.session->changeItemSettings(change, std::nullopt); });
    ASSERT_EQ(harness.snapshot()["joined"]["mode"], "combined");
    EXPECT_EQ(harness.snapshot()["joined"]["sizeNote"], "Final size is measured when you export.");

    const nlohmann::json snapshot = harness.snapshotWhen([](const nlohmann::json& s) {
      return s["joined"]["sizeNote"] == "Encoded combined preview \u00b7 exact file size";
    });
    ASSERT_EQ(snapshot["joined"]["sizeNote"], "Encoded combined preview \u00b7 exact file size");
    ASSERT_EQ(snapshot["joined"]["size"]["exact"], true);
    EXPECT_FALSE(snapshot["joined"]["size"].contains("exported"));  // exact, but not exported yet
    const std::int64_t ahead = snapshot["joined"]["size"]["bytes"];

    // The export is the file made ahead. It ends with the save that follows
    // the file, and settings are left alone until then.
    harness.run([&] { harness.session->exportJoined({}); });
    const nlohmann::json exported = harness.snapshotWhen(
        [](const nlohmann::json& s) { return s["combined"].is_object() && s["busy"] == false; });
    ASSERT_TRUE(exported["combined"].is_object()) << exported["message"];
    EXPECT_EQ(exported["combined"]["bytes"], ahead);
    EXPECT_EQ(exported["joined"]["size"]["exported"], true);

    // Another background is another file: the one made ahead no longer counts.
    harness.run([&] { harness.session->setJoinedBackground("#ff0000", false); });
    EXPECT_EQ(harness.snapshot()["joined"]["sizeNote"], "Final size is measured when you export.");
  }
}

}  // namespace
}  // namespace corvelo
