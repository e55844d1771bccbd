/*
 * Drives a workspace session through a test harness and checks what user actions leave behind in
 * the state, in the snapshot and in the host's blobs and file tokens. Calls into the session are
 * handed to its loop with `run`, or with `await` where the work ends in a callback, and timer
 * effects are reached by waiting on that same loop. Tests share no state, because each builds its
 * own harness. Where no session method sets up a needed situation, a test writes into the
 * workspace directly, from inside a loop task. The cases cover deletion and undo, the byte budget,
 * settings, messages, snapshots, reset, the files dialog, row actions and the export limits of a
 * GIF.
 */
#include "workspace/workspace_session.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "workspace/derived_values.hpp"
#include "workspace/test_workspace.hpp"

namespace corvelo {
namespace {

using test::fileOf;
using test::wavBytes;
using test::WorkspaceHarness;

// Half a second of silence per 8,000 bytes.
MediaFile wav(const std::string& name, std::uint32_t dataBytes = 8000) { return fileOf(name, wavBytes(dataBytes)); }

// Item names in queue order. A deleted item that can still be undone has left `items`, so it does
// not appear here.
std::vector<std::string> names(const Workspace& workspace) {
  std::vector<std::string> out;
  for (const auto& item : workspace.items) out.push_back(item.name);
  return out;
}

// Looks an id up by name, which tests need because the session assigns the ids. The first match
// wins if names repeat, and an unknown name gives an empty string.
std::string idOf(const Workspace& workspace, const std::string& name) {
  for (const auto& item : workspace.items) {
    if (item.name == name) return item.id;
  }
  return {};
}

// Waits until every task the loop holds for the next `delay` has run.
void waitOnLoop(WorkspaceHarness& harness, std::chrono::milliseconds delay) {
  // The timer callback refers to this local promise, so the function may return only after the
  // callback has run; the blocking get() ensures that. Call it from the test's thread: on the loop
  // it would block the very thread that has to run the timer.
  std::promise<void> passed;
  harness.run([&] { harness.core.after(delay, [&passed] { passed.set_value(); }); });
  passed.get_future().get();
}

TEST(WorkspaceDeletion, UndoPutsItemsBackBetweenTheirOldNeighbours) {
  struct Case {
    std::vector<std::string> deletions;
    std::vector<std::string> afterFirstUndo;
  };
  // Each row deletes two of a, b, c, d and undoes them in reverse order. In the first row b
  // remembers the neighbours a and c, then c remembers a and d. Undoing c puts it before d, and
  // undoing b then finds c back in place and goes before it.
  const std::vector<Case> cases = {
      {{"b", "c"}, {"a", "c", "d"}},  // c goes before its old next neighbour
      {{"c", "d"}, {"a", "b", "d"}},  // d had no next: after its previous one
      {{"d", "a"}, {"a", "b", "c"}},  // a had no previous: before b
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deletions[0] + c.deletions[1]);
    WorkspaceHarness harness;
    harness.add({wav("a"), wav("b"), wav("c"), wav("d")});
    const Workspace added = harness.state();
    ASSERT_EQ(names(added), (std::vector<std::string>{"a", "b", "c", "d"}));
    // The undo checks rely on the batch view. Outside it, deleting the only item is final at once,
    // as a later test shows.
    ASSERT_TRUE(isBatchView(added));
    for (const auto& name : c.deletions) {
      // The id is looked up inside the loop task, against the state as the previous deletion left
      // it.
      harness.run([&] { harness.session->deleteItem(idOf(harness.session->state(), name)); });
    }
    const nlohmann::json shown = harness.snapshot()["pendingDeletion"];
    // With two deletions pending, the snapshot offers the newer one, which is also the one the
    // next undo takes.
    EXPECT_EQ(shown["name"], c.deletions[1]);
    EXPECT_GT(shown["remainingMs"].get<int>(), 9000);
    // Both deleted files still count: four files of 44 header bytes and 8,000 data bytes make
    // 32,176.
    EXPECT_EQ(harness.snapshot()["sourceBytesInUse"], 4 * (44 + 8000));

    harness.run([&] { harness.session->undoDeletion(); });
    EXPECT_EQ(names(harness.state()), c.afterFirstUndo);
    // The second undo reaches the older deletion, so the item deleted first comes back last and
    // ends the enabling order.
    harness.run([&] { harness.session->undoDeletion(); });
    const Workspace restored = harness.state();
    EXPECT_EQ(names(restored), (std::vector<std::string>{"a", "b", "c", "d"}));
    // Re-enabled at the end of the enabling order, latest undo last.
    EXPECT_EQ(restored.selected.back(), idOf(restored, c.deletions[0]));
    EXPECT_TRUE(restored.pendingDeletions.empty());
  }
}

TEST(WorkspaceDeletion, BecomesFinalAfterTheUndoPeriodAndReleasesTheToken) {
  WorkspaceOptions options;
  // Short enough for the test to wait until the deletion expires by itself.
  options.undoPeriod = std::chrono::milliseconds(50);
  WorkspaceHarness harness(std::move(options));
  const HostFileRef first = harness.host.registerFile("first.wav", wavBytes(8000));
  const HostFileRef second = harness.host.registerFile("second.wav", wavBytes(8000));
  // Files dropped through the host carry tokens, unlike those the harness adds directly, so their
  // release can be observed. The drop reports its end through `done`, and `await` holds the test
  // until then.
  harness.await([&](auto done) { harness.session->takeDrop({first, second}, done); });
  ASSERT_EQ(harness.state().items.size(), 2u);
  const std::size_t blobsBefore = harness.host.blobs.size();

  harness.run([&] {
    const std::string id = idOf(harness.session->state(), "first.wav");
    harness.session->toggleItemEnabled(id, true);  // a disabled item stays disabled when undone
    harness.session->deleteItem(id);
    harness.session->dismissDeletion();
  });
  // While undo is possible the host must keep the token, or a restored item would have lost its
  // original file.
  EXPECT_TRUE(harness.host.knows(first.token));
  EXPECT_TRUE(harness.snapshot()["pendingDeletion"].is_null());  // dismissed, still undoable
  EXPECT_EQ(harness.snapshot()["pendingDeletions"], 1);

  // This 80 ms timer starts after the 50 ms one of the deletion and runs longer, so the deletion
  // is final when the wait ends.
  waitOnLoop(harness, std::chrono::milliseconds(80));
  EXPECT_FALSE(harness.host.knows(first.token));
  EXPECT_TRUE(harness.host.knows(second.token));
  // The deleted item's blobs go together with its token, while the second file keeps its own.
  EXPECT_LT(harness.host.blobs.size(), blobsBefore);
  harness.run([&] { harness.session->undoDeletion(); });  // nothing left to undo
  EXPECT_EQ(names(harness.state()), (std::vector<std::string>{"second.wav"}));
  // Only now do the bytes of the deleted file stop counting: 8,044 remain of 16,088.
  EXPECT_EQ(harness.snapshot()["sourceBytesInUse"], 44 + 8000);
}

TEST(WorkspaceDeletion, TheLastItemOutsideTheBatchGoesAtOnceAndClearsTheWorkspace) {
  WorkspaceHarness harness;
  const HostFileRef only = harness.host.registerFile("only.wav", wavBytes(8000));
  harness.await([&](auto done) { harness.session->takeDrop({only}, done); });
  harness.run([&] {
    WorkspaceSession& session = *harness.session;
    session.log(kPlaceOnDevice, "Download started: only.wav");
    session.setLogOpen(true);
    session.showMessage("Saved.");
    const std::string id = idOf(session.state(), "only.wav");
    // `state()` is read-only, so the test casts the const away to plant a name override and a tab
    // that the deletion has to clear. This stays inside the loop task, where the session's own
    // changes are made.
    const_cast<Workspace&>(session.state()).naming.overrides[id] = "mine";
    const_cast<Workspace&>(session.state()).tab = "Resize";
    EXPECT_EQ(viewName(session.state()), "fileEditor");
    session.deleteItem(id);
  });
  const Workspace after = harness.state();
  EXPECT_TRUE(after.items.empty());
  // No undo entry remains, so the token and the blobs checked below can go without waiting for a
  // timer.
  EXPECT_TRUE(after.pendingDeletions.empty());
  EXPECT_TRUE(after.activity.entries.empty());
  EXPECT_FALSE(after.activity.open);
  EXPECT_TRUE(after.naming.overrides.empty());
  EXPECT_EQ(after.message, "");
  // "Trim" is the tab a fresh workspace starts with.
  EXPECT_EQ(after.tab, "Trim");
  EXPECT_EQ(viewName(after), "empty");
  EXPECT_FALSE(harness.host.knows(only.token));
  EXPECT_TRUE(harness.host.blobs.empty());
}

TEST(WorkspaceBudget, PendingDeletionsCountUntilTheyAreFinal) {
  WorkspaceOptions options;
  // Long enough that a loaded machine still adds the next file within it.
  options.undoPeriod = std::chrono::milliseconds(2000);
  WorkspaceHarness harness(std::move(options));
  // The budget of 104,857,600 bytes is 100 of these. Sizes below subtract 44 for the WAV header,
  // so that each whole file is an exact number of megabytes.
  constexpr std::uint32_t kMB = 1'048'576;
  harness.add({wav("forty-1.wav", 40 * kMB - 44), wav("forty-2.wav", 40 * kMB - 44), wav("fifteen.wav", 15 * kMB - 44)});
  harness.run([&] { harness.session->deleteItem(idOf(harness.session->state(), "fifteen.wav")); });

  // The budget is checked before the file is looked at.
  const MediaFile ten = wav("ten.wav", 10 * kMB - 44);
  // The three files make 95 MB, and the deleted 15 MB still count, so 10 more would reach 105 and
  // are refused. The message points to Undo because waiting will free enough room.
  EXPECT_TRUE(harness.add({ten}).empty());
  EXPECT_EQ(harness.state().message,
            "ten.wav: Error: This session holds up to 100 MB including recently deleted files. Try again after "
            "Undo expires.\n");

  // Outlasts the 2,000 ms undo period. After it 80 MB are in use, so the same file now fits and
  // brings the total to 90.
  waitOnLoop(harness, std::chrono::milliseconds(2100));
  EXPECT_EQ(harness.add({ten}).size(), 1u);
  EXPECT_EQ(harness.state().message, "");
  // Exactly the remaining budget is accepted; one byte more is not.
  EXPECT_EQ(harness.add({wav("exact.wav", 10 * kMB - 44)}).size(), 1u);
  EXPECT_EQ(harness.snapshot()["budgetLeft"], 0);
  // One byte is no valid WAV file, yet the budget message appears, because that check comes first.
  // Nothing is pending now, so the text no longer suggests waiting.
  EXPECT_TRUE(harness.add({fileOf("byte.wav", Bytes(1, 0))}).empty());
  EXPECT_EQ(harness.state().message,
            "byte.wav: Error: This prototype supports up to 100 MB of source files per session.\n");
}

TEST(WorkspaceSettings, AChangeClearsTheResultAndMovesTheCursor) {
  WorkspaceHarness harness;
  harness.add({wav("clip.wav", 80'000)});  // five seconds
  const std::string id = harness.state().items.front().id;
  harness.run([&] {
    // Plants the traces of a finished export: status, error, estimate and a held result with a
    // blob of its own. The empty estimate object serves as a marker that a newly calculated
    // estimate can be told apart from.
    SourceItem& item = const_cast<Workspace&>(harness.session->state()).items.front();
    item.status = "Complete";
    item.error = "old";
    item.estimate = nlohmann::json::object();
    item.result = HeldOutput{{}, {harness.host.addBlob(std::make_shared<const Bytes>(3, 1), "audio/ogg"), "audio/ogg"}};
  });
  const std::size_t blobsWithResult = harness.host.blobs.size();

  // WAV is what a WAV source starts with: choosing it again changes nothing.
  SettingsChange same;
  same.format = OutputFormat::wav;
  // Without a list of ids the change still reaches this only item.
  harness.run([&] { harness.session->changeItemSettings(same, std::nullopt); });
  EXPECT_EQ(harness.state().items.front().status, "Complete");
  EXPECT_TRUE(harness.state().items.front().result);

  SettingsChange format;
  format.format = OutputFormat::ogg;
  harness.run([&] { harness.session->changeItemSettings(format, std::nullopt); });
  const SourceItem changed = harness.state().items.front();
  EXPECT_EQ(changed.settings.format, OutputFormat::ogg);
  EXPECT_EQ(changed.status, "Ready");
  EXPECT_FALSE(changed.result || changed.error);
  // The old estimate is gone; the new settings' calculation may take its place.
  EXPECT_NE(changed.estimate, std::optional<nlohmann::json>(nlohmann::json::object()));
  // Dropping the result must also release its blob, and nothing else.
  EXPECT_EQ(harness.host.blobs.size(), blobsWithResult - 1);

  struct Case {
    const char* what;
    SettingsChange change;
    std::optional<OutputSettings> full;
    double cursor;
  };
  SettingsChange start;
  start.start = 2;
  SettingsChange end;
  end.end = 1;  // before the start: the cursor stays at the start
  SettingsChange both;
  both.start = 1;
  both.end = 4;  // the later rule wins
  OutputSettings whole = changed.settings;
  whole.start = 1;
  whole.end = 2;
  // The rows run in order on the same item, each starting from what the last one left. The second
  // needs the start of 2 set by the first. In the third the start rule alone would give 1, but the
  // end rule follows and puts the cursor 0.05 seconds before the end, at 3.95. The fourth then
  // clamps that 3.95 to its end of 2.
  const std::vector<Case> cases = {
      {"start", start, std::nullopt, 2},
      {"end before start", end, std::nullopt, 2},
      {"start and end", both, std::nullopt, 3.95},
      {"whole settings clamp the cursor", {}, whole, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    harness.run([&] { harness.session->changeItemSettings(c.change, std::vector<std::string>{id}, c.full); });
    EXPECT_DOUBLE_EQ(harness.state().items.front().cursor(), c.cursor);
  }
}

TEST(WorkspaceMessages, DownloadsGoToTheLogAndOtherTextsToTheLine) {
  WorkspaceHarness harness;
  // The download text goes to the activity log, so only the second argument is left for the
  // message line.
  harness.run([&] { harness.session->showMessage("Download started: clip.mp4", "Saved 1 file."); });
  Workspace state = harness.state();
  EXPECT_EQ(state.message, "Saved 1 file.");
  ASSERT_EQ(state.activity.entries.size(), 1u);
  EXPECT_EQ(state.activity.entries[0].place, "On device");
  EXPECT_EQ(state.activity.entries[0].detail, "Download started: clip.mp4");

  harness.run([&] { harness.session->showMessage("2 files saved.", "Export finished."); });
  // The second argument comes first in the joined line. The earlier message is replaced, not
  // extended.
  EXPECT_EQ(harness.state().message, "Export finished. 2 files saved.");
  harness.run([&] { harness.session->showMessage("Done."); });
  EXPECT_EQ(harness.state().message, "Done.");
}

TEST(WorkspaceSnapshots, RapidChangesAreCoalescedAndTheLastOneIsSent) {
  WorkspaceOptions options;
  options.snapshotInterval = std::chrono::milliseconds(200);
  WorkspaceHarness harness(std::move(options));
  harness.run([&] {
    // All 50 changes happen in one loop task, so no snapshot can go out between them. The last
    // value is false, from i = 49.
    for (int i = 0; i < 50; ++i) harness.session->setQueueExpanded(i % 2 == 0);
  });
  // Leaves time for the first snapshot to go out. The next change then falls inside the 200 ms
  // interval and has to be held back instead of being sent at once.
  waitOnLoop(harness, std::chrono::milliseconds(20));
  harness.run([&] { harness.session->setLogOpen(true); });
  // Longer than the interval, so the held snapshot has been sent by the time the list is read.
  waitOnLoop(harness, std::chrono::milliseconds(300));
  std::lock_guard lock(harness.host.mutex);
  const auto& published = harness.host.published;
  ASSERT_EQ(published.size(), 2u);
  // The version counts changes, not snapshots: the first one sent already stands at 50, and
  // opening the log makes it 51.
  EXPECT_EQ(published[0]["version"], 50);
  EXPECT_EQ(published[1]["version"], 51);
  EXPECT_EQ(published[1]["logOpen"], true);
  EXPECT_EQ(published[1]["queueExpanded"], false);
}

TEST(WorkspaceReset, ANewPageStartsEmptyAndLetsGoOfTheOldWorkspace) {
  WorkspaceHarness harness;
  const HostFileRef a = harness.host.registerFile("a.wav", wavBytes(8000));
  const HostFileRef b = harness.host.registerFile("b.wav", wavBytes(8000));
  harness.await([&](auto done) { harness.session->takeDrop({a, b}, done); });
  // Leaves one file pending deletion and one in the queue, so the reset has to release tokens from
  // both places.
  harness.run([&] { harness.session->deleteItem(idOf(harness.session->state(), "a.wav")); });
  const auto before = harness.run([&] { return harness.session->version(); });
  harness.run([&] { harness.session->resetWorkspace(); });
  EXPECT_FALSE(harness.host.knows(a.token));
  EXPECT_FALSE(harness.host.knows(b.token));
  EXPECT_TRUE(harness.host.blobs.empty());
  const nlohmann::json snapshot = harness.snapshot();
  EXPECT_EQ(snapshot["view"], "empty");
  EXPECT_TRUE(snapshot["items"].empty());
  EXPECT_TRUE(snapshot["pendingDeletion"].is_null());
  // The version keeps rising across a reset instead of starting again, so the empty snapshot still
  // counts as newer than those before it.
  EXPECT_GT(snapshot["version"].get<std::uint64_t>(), before);
}


TEST(WorkspaceFilesDialog, OpensOnlyWhenNotBusyAndClosesWithoutChangingTheView) {
  WorkspaceHarness harness;
  harness.add({wav("a"), wav("b")});
  // Exporting is the busy state used here; it has to block both opening the dialog and changing
  // the enabled set.
  harness.run([&] { harness.session->setExporting(true); });
  harness.run([&] { harness.session->openFiles(true); });
  EXPECT_FALSE(harness.state().showFiles);
  harness.run([&] { harness.session->enableAllFiles(false); });
  EXPECT_EQ(harness.state().selected.size(), 2u);  // not while exporting
  harness.run([&] { harness.session->setExporting(false); });

  harness.run([&] { harness.session->openFiles(true); });
  nlohmann::json shown = harness.snapshot();
  EXPECT_EQ(shown["showFiles"], true);
  EXPECT_EQ(shown["managingBatch"], true);
  harness.run([&] { harness.session->closeFiles(); });
  shown = harness.snapshot();
  EXPECT_EQ(shown["showFiles"], false);
  // Two files are still loaded, so closing the dialog leaves the batch editor in view.
  EXPECT_EQ(shown["view"], "batchEditor");
}

TEST(WorkspaceRowActions, DownloadOriginalOffersTheSourceAndLogsIt) {
  WorkspaceHarness harness;
  harness.add({wav("tone.wav")});
  const std::string id = idOf(harness.state(), "tone.wav");
  // An older report gives way: the download is reported in the log.
  harness.run([&] { harness.session->showMessage("Saved 1 file to Exports. tone.wav"); });
  harness.run([&] { harness.session->downloadOriginal(id); });
  // An unknown id is ignored: the checks below find one download and one log entry, both from the
  // call before.
  harness.run([&] { harness.session->downloadOriginal("no-such-id"); });
  const nlohmann::json shown = harness.snapshot();
  ASSERT_EQ(shown["downloads"].size(), 1u);
  EXPECT_EQ(shown["downloads"][0]["name"], "tone.wav");
  const std::string url = shown["downloads"][0]["url"];
  // Cuts the blob id out of an address of the form "/blob/<id>?download=<name>", between the
  // prefix and the question mark.
  const std::string blob = url.substr(std::string("/blob/").size(), url.find('?') - std::string("/blob/").size());
  {
    std::lock_guard lock(harness.host.mutex);
    ASSERT_TRUE(harness.host.blobs.contains(blob));
    // The download offers the untouched source, header included, so 8,044 bytes.
    EXPECT_EQ(harness.host.blobs[blob].first->size(), 44u + 8000u);
  }
  ASSERT_EQ(shown["activity"].size(), 1u);
  EXPECT_EQ(shown["activity"][0]["place"], "On device");
  EXPECT_EQ(shown["activity"][0]["detail"], "Download started: tone.wav");
  EXPECT_EQ(shown["message"], "");
}

TEST(WorkspaceRowActions, RevealOriginalAsksTheHostAndShowsItsFailure) {
  WorkspaceHarness harness;
  const HostFileRef picked = harness.host.registerFile("picked.wav", wavBytes(8000));
  harness.await([&](auto done) { harness.session->takeDrop({picked}, done); });
  // Added without going through the host, so this item has no token that could be revealed.
  harness.add({wav("sample.wav")}, "sample");
  const Workspace state = harness.state();

  harness.run([&] { harness.session->revealOriginal(idOf(state, "sample.wav")); });  // no token: nothing
  auto revealedCount = [&] {
    std::lock_guard lock(harness.host.mutex);
    return harness.host.revealed.size();
  };
  harness.run([&] { harness.session->revealOriginal(idOf(state, "picked.wav")); });
  // The host may answer after `run` has returned, so the test polls, for at least two seconds
  // before it gives up.
  for (int i = 0; i < 200 && revealedCount() < 1; ++i) waitOnLoop(harness, std::chrono::milliseconds(10));
  {
    std::lock_guard lock(harness.host.mutex);
    // Exactly one token also proves that the request for the sample never reached the host.
    EXPECT_EQ(harness.host.revealed, (std::vector<std::string>{picked.token}));
    // Set under the lock, which ends with this block, before the next request goes out.
    harness.host.revealFailure = "The original file could not be found";
  }
  EXPECT_EQ(harness.state().message, "");
  harness.run([&] { harness.session->revealOriginal(idOf(state, "picked.wav")); });
  // The failure text reaches the message line later too, so the wait is for any message and the
  // check after it is for the right one.
  for (int i = 0; i < 200 && harness.state().message.empty(); ++i) waitOnLoop(harness, std::chrono::milliseconds(10));
  EXPECT_EQ(harness.state().message, "The original file could not be found");
}

}  // namespace
}  // namespace corvelo

namespace corvelo {
namespace {

// A GIF longer than one GIF may be is not offered for export: the preview
// says why, and the export would only fail with another sentence.
TEST(ExportButton, WaitsForAGifTrimThatFits) {
  test::WorkspaceHarness harness;
  const std::string id = harness.add({test::fileOf("clip.wav", test::wavBytes(16000))}).front().id;
  // Turns the audio item into a 20-second video with a GIF trim from 0 to `end` and returns
  // whether export is offered. The facts are written directly, so no real video has to be decoded.
  const auto setTrim = [&](double end, int fps) {
    harness.run([&] {
      SourceItem& item = *findItem(const_cast<Workspace&>(harness.session->state()), id);
      item.facts.kind = SourceKind::video;
      item.facts.width = 320;
      item.facts.height = 180;
      item.facts.duration = 20;
      item.settings.format = OutputFormat::gif;
      item.settings.start = 0;
      item.settings.end = end;
      item.settings.gifFps = fps;
      // The writes above bypass the session's methods; this call goes through the session before
      // the snapshot is read.
      harness.session->editItem(id);
    });
    return harness.snapshot()["canExport"].get<bool>();
  };
  // At 10 frames a second this is only 200 frames, so the length alone rules it out.
  EXPECT_FALSE(setTrim(20, 10));  // over 15 seconds
  // Twelve seconds would fit, so here the frame count alone rules it out.
  EXPECT_FALSE(setTrim(12, 30));  // 360 frames
  // Both limits are inclusive: 15 × 20 = 300 frames is still allowed.
  EXPECT_TRUE(setTrim(15, 20));   // exactly 15 seconds and 300 frames
}

}  // namespace
}  // namespace corvelo
