/*
 * Drives a workspace through the harness and checks what its JSON snapshots and the host's blobs
 * show while previews and estimates are made. Changes go in through the harness's `run`; the
 * results arrive later from timers and jobs, so a test polls `snapshotWhen` until a condition
 * holds and then asserts on the snapshot it got back. One test follows an audio item from
 * calculated estimate to encoded clip and on to the clip's release. The other leaves two pictures
 * in the batch view and waits for their estimates.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "engine/probe/test_media.hpp"
#include "src/lib/test_folder.hpp"
#include "workspace/derived_values.hpp"
#include "workspace/test_workspace.hpp"

namespace corvelo {
namespace {

using test::WorkspaceHarness;

// The snapshot once `ready` holds for it, or the last one after 20 s.
nlohmann::json snapshotWhen(WorkspaceHarness& harness, const std::function<bool(const nlohmann::json&)>& ready) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  nlohmann::json snapshot = harness.snapshot();
  // A timeout does not fail here: the last snapshot goes back to the caller, whose assertions then
  // show what was really there.
  while (!ready(snapshot) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    snapshot = harness.snapshot();
  }
  return snapshot;
}

std::string methodOf(const nlohmann::json& item) {
  return item.contains("estimate") ? item["estimate"].value("method", "") : "";
}

TEST(PreviewSchedule, TheEditedItemGetsItsCalculatedEstimateAtOnceThenItsPreview) {
  WorkspaceHarness harness;
  const std::string id = harness.add({test::fileOf("tone.wav", test::wavBytes(16000))}).front().id;
  SettingsChange mp3;
  mp3.format = OutputFormat::mp3;
  harness.run([&] {
    harness.session->editItem(id);
    harness.session->changeItemSettings(mp3, std::nullopt);
  });
  // At once: the bitrate calculation, and a preview on its way.
  nlohmann::json snapshot = harness.snapshot();
  // This snapshot has to be taken before the audio preview's 450 ms wait runs out, while the
  // calculated estimate still stands.
  EXPECT_EQ(methodOf(snapshot["items"][0]), "Target audio bitrate · approximate; encoder and container affect size");
  EXPECT_EQ(snapshot["preview"]["loading"], true);

  // A newer change cancels the coming preview: only Ogg's arrives.
  SettingsChange ogg;
  ogg.format = OutputFormat::ogg;
  harness.run([&] { harness.session->changeItemSettings(ogg, std::nullopt); });
  snapshot = snapshotWhen(harness, [](const nlohmann::json& s) { return s["preview"].contains("clip"); });
  EXPECT_EQ(snapshot["preview"]["loading"], false);
  EXPECT_EQ(snapshot["preview"]["current"], true);
  EXPECT_EQ(snapshot["preview"]["clipType"], "audio/ogg");
  EXPECT_EQ(snapshot["preview"]["start"], 0);
  EXPECT_EQ(methodOf(snapshot["items"][0]), "Encoded audio · exact");
  const std::string clip = snapshot["preview"]["clip"];
  EXPECT_TRUE(harness.host.blobs.contains(clip.substr(6)));

  // Leaving the item lets go of its preview once the page had a moment
  // to finish loading it.
  harness.run([&] { harness.session->backToBatch(); });
  EXPECT_TRUE(harness.host.blobs.contains(clip.substr(6)));
  // The predicate ignores the snapshot and uses the polling only to wait for the host. Replaced
  // blobs are held for 5 s, well inside the 20 s limit, and the lock is taken anew for each look
  // so that the release can get in between.
  snapshotWhen(harness, [&](const nlohmann::json&) {
    std::lock_guard lock(harness.host.mutex);
    return !harness.host.blobs.contains(clip.substr(6));
  });
  std::lock_guard lock(harness.host.mutex);
  EXPECT_FALSE(harness.host.blobs.contains(clip.substr(6)));
}

TEST(PreviewSchedule, TheBatchViewRefinesEstimatesOfPicturesInTheBackground) {
  test::TestFolder folder;
  const Bytes png = test::makeMedia(folder, "a.png", "-f lavfi -i testsrc2=size=64x48 -frames:v 1");
  ASSERT_FALSE(png.empty());
  WorkspaceHarness harness;
  // Two files are needed: the background pass stops at once for a batch of fewer than two.
  harness.add({test::fileOf("a.png", png), test::fileOf("b.png", png)});
  ASSERT_EQ(harness.state().items.size(), 2u);
  const nlohmann::json snapshot = snapshotWhen(harness, [](const nlohmann::json& s) {
    return s["batchView"] == true && methodOf(s["items"][0]) == "Encoded image · exact" &&
           methodOf(s["items"][1]) == "Encoded image · exact";
  });
  for (const auto& item : snapshot["items"]) {
    EXPECT_EQ(methodOf(item), "Encoded image · exact") << item["name"];
    EXPECT_GT(item["estimate"]["low"].get<double>(), 0);
  }
  EXPECT_TRUE(snapshot["preview"].is_null());
}

}  // namespace
}  // namespace corvelo
