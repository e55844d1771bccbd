// The joined output's controls on a live workspace: the batch export
// choice, the joined trim, the combined canvas and the export refusal.
#include <gtest/gtest.h>

#include "engine/settings/test_sources.hpp"
#include "workspace/derived_values.hpp"
#include "workspace/test_workspace.hpp"

namespace corvelo {
namespace {

using test::WorkspaceHarness;

// A Batch Editor of `count` one-second sounds, each then shaped by `shape`.
std::vector<std::string> batchOf(WorkspaceHarness& harness, int count,
                                 const std::function<void(SourceItem&)>& shape = {}) {
  // The ids come back in the order the files were added, and the tests reach the items through
  // them.
  std::vector<MediaFile> files;
  for (int i = 0; i < count; ++i) files.push_back(test::fileOf("s" + std::to_string(i) + ".wav", test::wavBytes(16000)));
  std::vector<std::string> ids;
  for (const AddedFile& added : harness.add(std::move(files))) ids.push_back(added.id);
  harness.run([&] {
    // The session hands out its state as const. The cast lets `shape` write straight into the live
    // item, past the session's setters, so a test can use facts that a second of sound could not
    // have.
    auto& state = const_cast<Workspace&>(harness.session->state());
    for (const std::string& id : ids) {
      if (shape) shape(*findItem(state, id));
    }
    // Shaping comes before this step, so enabling and finishing already work on the changed facts
    // and formats.
    harness.session->enableAllFiles(true);
    harness.session->finishFiles();
  });
  return ids;
}

TEST(JoinedSettings, TheChoiceTrimAndCursorOfAnAudioJoin) {
  WorkspaceHarness harness;
  batchOf(harness, 2, [](SourceItem& item) { item.settings.format = OutputFormat::mp3; });
  harness.run([&] { harness.session->setBatchExport(true); });
  auto joined = harness.snapshot()["joined"];
  // joinedJson gives null for a batch that can't be joined. Stopping here spares the lookups
  // below, which would fail without saying why.
  ASSERT_TRUE(joined.is_object());
  EXPECT_EQ(joined["mode"], "joined");
  EXPECT_EQ(harness.state().joinVideoFormat, "mp3");  // the common format becomes the choice
  EXPECT_EQ(joined["record"]["name"], "Joined audio");
  EXPECT_EQ(harness.snapshot()["exportLabel"], "Export joined MP3 file");
  // One file comes out, so the save panel speaks of one.
  EXPECT_EQ(harness.snapshot()["save"]["heading"], "Save file");
  EXPECT_EQ(harness.snapshot()["save"]["destinationText"], "Download file");

  // An end within 5 ms of the total is no end at all.
  const double total = joined["total"];
  // Two one-second sounds make about 2 s. An end 4 ms short of that is within the tolerance, so no
  // trim end is stored.
  harness.run([&] { harness.session->setJoinedTrimEnd(total - 0.004); });
  EXPECT_FALSE(harness.state().joinedTrim.end);
  harness.run([&] {
    harness.session->setJoinedTrimStart(0.2);
    harness.session->setJoinedTrimEnd(1.5);
  });
  EXPECT_EQ(harness.state().joinedTrim.end, 1.5);
  // The cursor lands one second before the new end, 1.5 - 1 = 0.5, the latest start from which a
  // one-second section still fits the range.
  EXPECT_DOUBLE_EQ(harness.state().joinedCursor, 0.5);

  // Individual files: the joined settings stay for a later return.
  harness.run([&] { harness.session->setBatchExport(false); });
  EXPECT_TRUE(harness.snapshot()["joined"]["mode"].is_null());
  EXPECT_EQ(harness.state().joinedTrim.end, 1.5);
  EXPECT_EQ(harness.snapshot()["exportLabel"], "Export 2 files");
  EXPECT_EQ(harness.snapshot()["save"]["destinationText"], "Download a ZIP");
}

TEST(JoinedSettings, AnOverLongJoinIsRefusedWithItsReason) {
  WorkspaceHarness harness;
  batchOf(harness, 2, [](SourceItem& item) {
    // The trim end grows with the duration, so two clips of 61 s make 122 s, just over the limit
    // of 120 s.
    item.facts.duration = 61;
    item.settings.end = 61;
  });
  harness.run([&] { harness.session->setBatchExport(true); });
  EXPECT_FALSE(harness.snapshot()["canExport"]);
  // The export is started although the snapshot already rules it out: the session has to refuse by
  // itself and not rely on the button's state.
  harness.await([&](auto done) { harness.session->exportItems(std::nullopt, done); });
  const Workspace state = harness.state();
  EXPECT_FALSE(state.exporting);
  EXPECT_EQ(state.message, "Shorten the clips before exporting. Joined output is limited to 120 seconds.");
  EXPECT_FALSE(state.combined);
  for (const SourceItem& item : state.items) EXPECT_EQ(item.status, "Ready");
}

TEST(JoinedSettings, TheCombinedCanvasIsTheImagesOwnResize) {
  WorkspaceHarness harness;
  const auto ids = batchOf(harness, 2, [](SourceItem& item) {
    // Replacing the facts turns the added sounds into 800 × 600 pictures. With GIF as their format
    // the batch is in combined mode without a call to setBatchExport.
    item.facts = test::stillImage(800, 600);
    item.settings.format = OutputFormat::gif;
    item.settings.resizeMode = "original";
  });
  EXPECT_EQ(harness.snapshot()["joined"]["mode"], "combined");
  harness.run([&] {
    harness.session->setJoinedResizeMode("fill");
    // `true` picks the width. The height follows from the ratio: 400 × 600 / 800 = 300.
    harness.session->setJoinedDimension(true, 400);
  });
  for (const SourceItem& item : harness.state().items) {
    // The editor's single mode "fill" is kept on the images as two settings, "both" and "cover",
    // and is read back from them as "fill" below.
    EXPECT_EQ(item.settings.resizeMode, "both");
    EXPECT_EQ(item.settings.fit, "cover");
    EXPECT_EQ(item.settings.width, 400);
    EXPECT_EQ(item.settings.height, 300);  // locked at 4:3
  }
  auto editor = harness.snapshot()["joined"]["editor"];
  EXPECT_EQ(editor["mode"], "fill");
  EXPECT_EQ(editor["canvasText"], "Output canvas \u00b7 400 \u00d7 300 px");

  harness.run([&] { harness.session->setJoinedResizeMode(std::nullopt); });
  for (const SourceItem& item : harness.state().items) EXPECT_EQ(item.settings.resizeMode, "original");
}

}  // namespace
}  // namespace corvelo
