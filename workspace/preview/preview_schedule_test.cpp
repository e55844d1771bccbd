#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "engine/image_codecs/picture_decoders.hpp"
#include "engine/probe/test_media.hpp"
#include "engine/test_folder.hpp"
#include "workspace/derived_values.hpp"
#include "workspace/test_workspace.hpp"

namespace corvelo {
namespace {

using test::WorkspaceHarness;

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
  EXPECT_EQ(methodOf(snapshot["items"][0]), "Target audio bitrate · approximate; encoder and container affect size");
  EXPECT_EQ(snapshot["preview"]["loading"], true);

  // A newer change cancels the coming preview: only Ogg's arrives.
  SettingsChange ogg;
  ogg.format = OutputFormat::ogg;
  harness.run([&] { harness.session->changeItemSettings(ogg, std::nullopt); });
  snapshot = harness.snapshotWhen([](const nlohmann::json& s) { return s["preview"].contains("clip"); });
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
  harness.snapshotWhen([&](const nlohmann::json&) {
    std::lock_guard lock(harness.host.mutex);
    return !harness.host.blobs.contains(clip.substr(6));
  });
  std::lock_guard lock(harness.host.mutex);
  EXPECT_FALSE(harness.host.blobs.contains(clip.substr(6)));
}

// A clip's preview shows once its own section is encoded, with the estimate
// that section gives; the other sections refine it afterwards.
TEST(PreviewSchedule, AClipsPreviewComesFirstAndItsEstimateIsRefinedAfter) {
  test::TestFolder folder;
  const Bytes clip = test::makeMedia(folder, "clip.mp4", "-f lavfi -i testsrc2=s=160x120:r=10:d=8 -c:v libx264 -pix_fmt yuv420p");
  ASSERT_FALSE(clip.empty());
  WorkspaceHarness harness;
  const std::string id = harness.add({test::fileOf("clip.mp4", clip)}).front().id;
  harness.run([&] { harness.session->editItem(id); });
  std::vector<std::string> methods;
  const nlohmann::json snapshot = harness.snapshotWhen([&](const nlohmann::json& s) {
    const std::string method = methodOf(s["items"][0]);
    if (s["preview"].value("loading", true) == false && (methods.empty() || methods.back() != method)) {
      methods.push_back(method);
    }
    return method.starts_with("Measured 3");
  });
  // The first estimate may come and go between two looks; the last is the refined one.
  ASSERT_FALSE(methods.empty());
  EXPECT_EQ(methods.back(), "Measured 3 encoded sections · approximate; scene complexity varies");
  for (const std::string& method : methods) {
    EXPECT_THAT(method, ::testing::StartsWith("Measured ")) << method;
  }
  EXPECT_EQ(snapshot["preview"]["current"], true);
}

TEST(PreviewSchedule, TheBatchViewRefinesEstimatesOfPicturesInTheBackground) {
  test::TestFolder folder;
  const Bytes png = test::makeMedia(folder, "a.png", "-f lavfi -i testsrc2=size=64x48 -frames:v 1");
  ASSERT_FALSE(png.empty());
  WorkspaceHarness harness;
  harness.add({test::fileOf("a.png", png), test::fileOf("b.png", png)});
  ASSERT_EQ(harness.state().items.size(), 2u);
  const nlohmann::json snapshot = harness.snapshotWhen([](const nlohmann::json& s) {
    return s["batchView"] == true && methodOf(s["items"][0]) == "Encoded image · exact" &&
           methodOf(s["items"][1]) == "Encoded image · exact";
  });
  for (const auto& item : snapshot["items"]) {
    EXPECT_EQ(methodOf(item), "Encoded image · exact") << item["name"];
    EXPECT_GT(item["estimate"]["low"].get<double>(), 0);
  }
  EXPECT_TRUE(snapshot["preview"].is_null());
}

// Choosing the output type that is already set changes nothing, so no new
// preview comes: the exact estimate the last one gave stays.
TEST(PreviewSchedule, ChoosingTheSameOutputTypeAgainKeepsTheExactEstimate) {
  test::TestFolder folder;
  const Bytes jpg = test::makeMedia(folder, "a.jpg", "-f lavfi -i testsrc2=size=64x48 -frames:v 1");
  ASSERT_FALSE(jpg.empty());
  WorkspaceHarness harness;
  const std::string id = harness.add({test::fileOf("a.jpg", jpg)}).front().id;
  SettingsChange png;
  png.format = OutputFormat::png;
  harness.run([&] {
    harness.session->editItem(id);
    harness.session->changeItemSettings(png, std::nullopt);
  });
  const auto exact = [](const nlohmann::json& s) {
    return methodOf(s["items"][0]) == "Encoded image · exact" && s["preview"]["loading"] == false;
  };
  const nlohmann::json before = harness.snapshotWhen(exact);
  ASSERT_TRUE(exact(before)) << before["items"][0];

  png.mute = false;  // as the page sends it
  harness.run([&] { harness.session->changeItemSettings(png, std::nullopt); });
  const nlohmann::json after = harness.snapshot();
  EXPECT_EQ(after["items"][0]["estimate"], before["items"][0]["estimate"]);
  EXPECT_EQ(after["preview"]["output"], before["preview"]["output"]);

  // A real change still drops it until its own preview comes.
  SettingsChange jpeg;
  jpeg.format = OutputFormat::jpg;
  harness.run([&] { harness.session->changeItemSettings(jpeg, std::nullopt); });
  EXPECT_EQ(harness.snapshot()["preview"]["loading"], true);
}

// The joined preview: the output's section at the joined cursor beside the
// same section of the unedited files, each with its still at the cursor.
TEST(PreviewSchedule, TheJoinedPreviewComparesTheSectionWithTheUneditedFiles) {
  test::TestFolder folder;
  const Bytes red = test::makeMedia(folder, "red.mp4", "-f lavfi -i color=red:s=160x120:r=10:d=1 -c:v libx264 -pix_fmt yuv420p");
  const Bytes blue = test::makeMedia(folder, "blue.mp4", "-f lavfi -i color=blue:s=160x120:r=10:d=1 -c:v libx264 -pix_fmt yuv420p");
  ASSERT_FALSE(red.empty());
  ASSERT_FALSE(blue.empty());
  WorkspaceHarness harness;
  harness.add({test::fileOf("red.mp4", red), test::fileOf("blue.mp4", blue)});
  harness.run([&] {
    harness.session->setBatchExport(true);
    harness.session->setJoinedCursor(1.5);
  });
  const nlohmann::json snapshot = harness.snapshotWhen([](const nlohmann::json& s) {
    return s["joined"].is_object() && s["joined"]["preview"].contains("original");
  });
  const nlohmann::json& preview = snapshot["joined"]["preview"];
  ASSERT_TRUE(preview.contains("original")) << preview;
  EXPECT_EQ(preview["loading"], false);
  EXPECT_EQ(preview["current"], true);
  EXPECT_EQ(preview["start"], 1);  // the last second, which holds the cursor
  EXPECT_EQ(preview["end"], 2);
  EXPECT_EQ(preview["clipType"], "video/mp4");
  EXPECT_EQ(preview["originalClipType"], "video/mp4");
  // Half a second into the section lies the blue clip, on both sides.
  for (const char* still : {"output", "original"}) {
    std::lock_guard lock(harness.host.mutex);
    const Canvas picture = decodePicture(*harness.host.blobs.at(preview[still].get<std::string>().substr(6)).first);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(picture.width()) * 4);
    picture.readRgbaRow(picture.height() / 2, row.data());
    const std::uint8_t* middle = row.data() + picture.width() / 2 * 4;
    EXPECT_LT(middle[0], 60) << still;
    EXPECT_GT(middle[2], 180) << still;
  }
}

}  // namespace
}  // namespace corvelo
