// Conversion runs with a scripted converter: outcomes per item, cancelling,
// the held-output limit, and the automatic save that follows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>

#include "engine/failure.hpp"
#include "workspace/test_workspace.hpp"

namespace corvelo {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;
using test::fileOf;
using test::wavBytes;

// Binary megabytes, so that 140 * kMB plus 10 * kMB lands exactly on the held limit and not merely
// near it.
constexpr std::int64_t kMB = 1024 * 1024;

// Converts by the source's name: "fail" in it fails, "block" waits for the
// test, "cancel" waits for its signal; `sizes` declares output sizes.
struct Script {
  // Keyed by file name. Just the declared number is large; the blob stays a few bytes, so the
  // limit tests need no real memory.
  std::map<std::string, std::int64_t> sizes;
  // Set from the job thread once a "block" or "cancel" conversion has begun. A promise can be set
  // once, so a test may convert one such file, one time.
  std::promise<void> blockedStarted;
  std::promise<void> unblock;
  // Initialised from unblock, which therefore has to be declared before it.
  std::shared_future<void> unblocked = unblock.get_future().share();
  // Atomic because job threads count up while the test thread reads.
  std::atomic<int> calls{0};

  // The name is tested for "fail", then "block", then "cancel". A name with none of these gives
  // the bytes "out:" plus the name, with the size from `sizes` if one is declared and the true
  // length otherwise.
  ConversionResult operator()(const ConversionSource& source, const CancelToken& signal) {
    ++calls;
    const std::string& name = source.file.name;
    if (name.find("fail") != std::string::npos) throw Failure("Broken");
    if (name.find("block") != std::string::npos) {
      blockedStarted.set_value();
      unblocked.wait();
    }
    if (name.find("cancel") != std::string::npos) {
      std::promise<void> raised;
      // Registered before blockedStarted is set, so a test that waits for the start cannot cancel
      // before the callback is in place. The promise is local, and the wait below keeps it alive
      // until the callback has fired.
      signal.onCancel([&raised] { raised.set_value(); });
      blockedStarted.set_value();
      raised.get_future().wait();
      throw Cancelled("Cancelled");
    }
    const std::string text = "out:" + name;
    auto bytes = std::make_shared<const Bytes>(text.begin(), text.end());
    const auto declared = sizes.find(name);
    return {bytes, "audio/wav", declared == sizes.end() ? static_cast<std::int64_t>(bytes->size()) : declared->second};
  }
};

// Runs real sessions against the scripted converter. Jobs run on other threads, so the tests
// synchronise through promises and through harness calls that wait.
class RunControl : public ::testing::Test {
 protected:
  RunControl() : harness(options()) {}
  // Also used by tests that build their own local harness; those share this fixture's one script
  // and its seenLayers.
  WorkspaceOptions options() {
    WorkspaceOptions options;
    options.convert = [this](const ConversionSource& source, const OutputSettings& settings,
                             const ProgressCallback& progress, const CancelToken& signal) {
      {
        // The converter is called on job threads, so the shared list is guarded.
        std::lock_guard lock(seenLock);
        // A conversion without layers is recorded as an empty list, which keeps one entry per
        // conversion.
        seenLayers.push_back(settings.layers.value_or(std::vector<nlohmann::json>()));
      }
      if (progress) progress(0.5);
      return script(source, signal);
    };
    return options;
  }
  std::vector<std::string> addItems(const std::vector<std::string>& names) {
    std::vector<MediaFile> files;
    for (const std::string& name : names) files.push_back(fileOf(name, wavBytes(1600)));
    std::vector<std::string> ids;
    for (const AddedFile& added : harness.add(std::move(files))) ids.push_back(added.id);
    return ids;
  }
  // Exports what is in scope and returns when the run has ended, its automatic save included.
  void exportAll() {
    harness.await([this](auto done) { harness.session->exportItems(std::nullopt, done); });
  }
  std::vector<std::string> statuses() {
    std::vector<std::string> out;
    for (const SourceItem& item : harness.state().items) out.push_back(item.status);
    return out;
  }
  // The detail of the newest activity entry, or an empty string when there is none. Download
  // reports are checked here because they do not reach the message line.
  std::string lastLog() {
    const Workspace state = harness.state();
    return state.activity.entries.empty() ? "" : state.activity.entries.back().detail;
  }

  Script script;
  std::mutex seenLock;
  std::vector<std::vector<nlohmann::json>> seenLayers;  // each conversion's layers
  // Declared last so that it is built after, and destroyed before, the script, lock and list that
  // its converter uses.
  test::WorkspaceHarness harness;
};

// The failure sits in the middle, so the third item shows that the run went on. The two outputs
// that remain are saved together as one ZIP, hence a single download.
TEST_F(RunControl, AFailedItemDoesNotStopTheRunAndTheRestAreDownloaded) {
  addItems({"a.wav", "fail.wav", "c.wav"});
  exportAll();
  const Workspace state = harness.state();
  EXPECT_THAT(statuses(), ElementsAre("Complete", "Failed", "Complete"));
  EXPECT_EQ(state.items[1].error, "Error: Broken");
  EXPECT_FALSE(state.items[1].result);
  EXPECT_EQ(state.items[0].progress, 1);
  EXPECT_EQ(state.message, "2 of 3 exports complete.");
  EXPECT_EQ(lastLog(), "Download started: corvelo-exports.zip (2 files)");
  ASSERT_EQ(state.downloads.size(), 1u);
  EXPECT_EQ(state.downloads[0].name, "corvelo-exports.zip");
  const nlohmann::json snapshot = harness.snapshot();
  EXPECT_THAT(snapshot["downloads"][0]["url"].get<std::string>(), ::testing::EndsWith("?download=corvelo-exports.zip"));
  EXPECT_FALSE(state.exporting || state.saving || state.saveInProgress);
}

// The second conversion waits for its signal, so the cancel is certain to arrive while it is
// running.
TEST_F(RunControl, CancelDuringTheSecondItemStopsTheRestAndSavesNothing) {
  addItems({"a.wav", "cancel.wav", "c.wav"});
  std::promise<void> finished;
  // Posted instead of awaited, because the test thread has to act while the run is still going.
  // `finished` is captured by reference, and the wait below keeps it in scope until it is set.
  harness.core.post([&] { harness.session->exportItems(std::nullopt, [&] { finished.set_value(); }); });
  script.blockedStarted.get_future().wait();
  EXPECT_TRUE(harness.snapshot()["canCancel"].get<bool>());
  harness.run([&] { harness.session->cancelExport(); });
  finished.get_future().wait();

  const Workspace state = harness.state();
  EXPECT_THAT(statuses(), ElementsAre("Complete", "Cancelled", "Cancelled"));
  EXPECT_EQ(state.items[1].error, "Cancelled");
  // The third item was marked by runNext without being started, so it has a status but no error.
  // That is also why the converter was called twice and not three times.
  EXPECT_FALSE(state.items[2].error);
  EXPECT_TRUE(state.items[0].result);
  EXPECT_EQ(script.calls, 2);
  EXPECT_EQ(state.message,
            "1 of 3 exports complete. Export cancelled; no automatic save started. Completed files remain available "
            "to save.");
  EXPECT_TRUE(state.downloads.empty());
}

// With nothing completed, runFinish skips the save, so the message is the bare summary with no
// save report after it.
TEST_F(RunControl, ARunWhereEveryItemFailsShowsOnlyTheSummary) {
  addItems({"fail1.wav", "fail2.wav", "fail3.wav"});
  exportAll();
  const Workspace state = harness.state();
  EXPECT_THAT(statuses(), ElementsAre("Failed", "Failed", "Failed"));
  EXPECT_EQ(state.message, "0 of 3 exports complete.");
  EXPECT_TRUE(state.downloads.empty());
  EXPECT_FALSE(state.exporting);
}

// The first output holds 140 MB. The second would make 155 and is refused; the third makes exactly
// 150 and fits, which also shows that the refused 15 MB were not counted.
TEST_F(RunControl, AnOutputBeyondTheHeldLimitFailsItsItem) {
  script.sizes = {{"a.wav", 140 * kMB}, {"b.wav", 15 * kMB}, {"c.wav", 10 * kMB}};
  addItems({"a.wav", "b.wav", "c.wav"});
  // Read on the core loop, and compared as a difference so that blobs made while adding the files
  // do not matter.
  const std::size_t blobsBefore = harness.run([&] { return harness.host.blobs.size(); });
  exportAll();
  const Workspace state = harness.state();
  EXPECT_THAT(statuses(), ElementsAre("Complete", "Failed", "Complete"));
  EXPECT_EQ(state.items[1].error, "Error: Exports exceed this prototype\u2019s 150 MB memory limit.");
  EXPECT_EQ(state.message, "2 of 3 exports complete.");
  // The dropped output got no address: two results and the ZIP download.
  EXPECT_EQ(harness.run([&] { return harness.host.blobs.size(); }) - blobsBefore, 3u);
}

// Changes the names and the destination in the middle of a run and checks that the save still
// follows the plan made at its start.
TEST_F(RunControl, TheAutomaticSaveKeepsTheNamesAndDestinationOfTheRunStart) {
  const auto ids = addItems({"block.wav", "b.wav"});
  std::vector<std::string> written;
  harness.host.pickedFolder = {"folder-token", "/home/u/Exports", std::nullopt};
  harness.host.writer = [&](const std::string& token, const std::string& name, std::span<const std::uint8_t>,
                            const std::string& conflict) -> std::optional<std::string> {
    EXPECT_EQ(token, "folder-token");
    // "skip" was chosen before the run; the "keep-both" set during the run must not show up here.
    EXPECT_EQ(conflict, "skip");
    written.push_back(name);
    if (name.find("-b.") != std::string::npos) return std::nullopt;  // already there
    return name;
  };
  harness.await([&](auto done) { harness.session->chooseExportFolder([done](PickedFolder) { done(); }); });
  harness.run([&] {
    harness.session->setSaveDestination("desktop", "skip");
    // The spaces around the pattern are deliberate: the last check expects them to be trimmed. The
    // pattern turns the two files into 01-block and 02-b.
    harness.session->renameOutput(ids[0], "pattern", " {index}-{name} ");
  });
  std::promise<void> finished;
  harness.core.post([&] { harness.session->exportItems(std::nullopt, [&] { finished.set_value(); }); });
  // The plan is made before the first conversion starts, so changes after this point come too late
  // for it.
  script.blockedStarted.get_future().wait();
  harness.run([&] {
    // Renaming is ignored while busy, and changing the destination too.
    harness.session->renameOutput(ids[0], "pattern", "{name}-late");
    harness.session->setSaveDestination("download", "keep-both");
  });
  script.unblock.set_value();
  finished.get_future().wait();

  const Workspace state = harness.state();
  // Taken from the first written name, so the test does not depend on which output format is the
  // default.
  const std::string extension = written.at(0).substr(written[0].rfind('.'));
  EXPECT_THAT(written, ElementsAre("01-block" + extension, "02-b" + extension));
  EXPECT_EQ(state.message, "2 of 2 exports complete. Saved 1 file to /home/u/Exports \u00b7 1 skipped. 01-block" +
                               extension);
  EXPECT_EQ(state.naming.pattern, "{index}-{name}");
}

// The writer throws, so the save ends in a failure instead of a report. The message then joins the
// run's summary, the failure text and the note that the files are kept, and the item still has its
// result.
TEST_F(RunControl, AFailedAutomaticSaveKeepsTheOutputs) {
  harness.host.pickedFolder = {"t", "Exports", std::nullopt};
  harness.host.writer = [](const std::string&, const std::string&, std::span<const std::uint8_t>,
                           const std::string&) -> std::optional<std::string> { throw Failure("Choose an export folder first"); };
  addItems({"a.wav"});
  harness.await([&](auto done) { harness.session->chooseExportFolder([done](PickedFolder) { done(); }); });
  harness.run([&] { harness.session->setSaveDestination("desktop", "keep-both"); });
  exportAll();
  const Workspace state = harness.state();
  EXPECT_EQ(state.message,
            "1 of 1 exports complete. Could not save automatically: Error: Saved 0 file(s); 0 skipped before saving "
            "stopped. Choose an export folder first. Converted files are retained; use the save/download button to "
            "retry.");
  EXPECT_TRUE(state.items[0].result);
}

// Both saves are asked for inside one task on the core loop, and the message is copied in that
// same task, before the first save's ending can replace it.
TEST_F(RunControl, TheSaveButtonReportsDownloadsAndRefusesASecondSaveMeanwhile) {
  addItems({"a.wav"});
  exportAll();
  std::string second;
  std::promise<void> firstDone;
  harness.run([&] {
    harness.session->save(std::nullopt, [&] { firstDone.set_value(); });
    harness.session->save(std::nullopt);
    second = harness.session->state().message;
  });
  firstDone.get_future().wait();
  EXPECT_EQ(second, "Error: A save is already in progress.");
  const Workspace state = harness.state();
  EXPECT_EQ(state.message, "");  // a download's report goes to the log only
  EXPECT_THAT(lastLog(), StartsWith("Download started: a-corvelo."));
  EXPECT_EQ(state.downloads.size(), 2u);  // the run's and the button's
}

// Two files with the same name get different planned names. Exporting the second by its id must
// use the name the batch already shows, "(2)" included, and not plan it as if it were alone.
TEST_F(RunControl, ExportingOneFileFromItsMenuPlansItWithinTheBatch) {
  const auto ids = addItems({"clip.wav", "clip.wav"});
  const nlohmann::json before = harness.snapshot();
  ASSERT_TRUE(before["batchView"].get<bool>()) << before["view"];
  const std::string planned = before["items"][1]["outputName"];
  EXPECT_THAT(planned, ::testing::HasSubstr("clip-corvelo (2)."));
  harness.await([&](auto done) { harness.session->exportItems(std::vector<std::string>{ids[1]}, done); });
  EXPECT_EQ(lastLog(), "Download started: " + planned);
}

// Exports once without layers, then sets a shared one. That puts the items back to "Ready", and
// the next run must pass the layer to both conversions.
TEST_F(RunControl, SharedLayersReachEachExportOfTheBatchAndDropItsOutputs) {
  addItems({"a.wav", "b.wav"});
  exportAll();
  ASSERT_THAT(statuses(), ElementsAre("Complete", "Complete"));
  // The layer's own range, 0.1 to 0.15, differs from a file's full length, so the checks below can
  // tell that it was refitted.
  const nlohmann::json sound = {{"id", "bed"}, {"kind", "audio"}, {"enabled", true}, {"start", 0.1}, {"end", 0.15},
                                {"file", {{"id", "f"}, {"name", "bed.wav"}}}, {"gain", 0.5}, {"mode", "mix"}, {"offset", 0}};
  harness.run([&] { harness.session->setBatchLayers({sound}); });
  EXPECT_THAT(statuses(), ElementsAre("Ready", "Ready"));
  EXPECT_EQ(harness.snapshot()["batchLayers"].size(), 1u);
  // No lock is needed here: exportAll has returned, so no conversion is writing to the list.
  seenLayers.clear();
  exportAll();
  ASSERT_EQ(seenLayers.size(), 2u);
  for (const auto& layers : seenLayers) {
    ASSERT_EQ(layers.size(), 1u);
    // With several files a shared layer spans each one's whole length.
    EXPECT_EQ(layers[0]["start"], 0);
    // Both files are made from the same wavBytes call, so the first item's duration serves for
    // either one.
    EXPECT_DOUBLE_EQ(layers[0]["end"].get<double>(), harness.state().items[0].facts.duration);
  }
}

// ---- joined and combined runs ------------------------------------------------

// A scripted joined output: reports progress, then makes `size` declared
// bytes, fails, waits for the test, or waits for its signal.
struct Producer {
  // block and ignoreCancel run the same code. What differs is the test, which raises the signal
  // during ignoreCancel and expects the finished bytes to be thrown away.
  enum class Mode { make, fail, block, awaitCancel, ignoreCancel };
  Mode mode = Mode::make;
  // Zero means the true length of the bytes, 4.
  std::int64_t size = 0;
  // Set once, and just by the modes that wait. startJoined would hang with make or fail, and a
  // waiting producer can serve one run.
  std::promise<void> started;
  std::promise<void> unblock;
  std::shared_future<void> unblocked = unblock.get_future().share();
  std::atomic<int> calls{0};

  // The returned function refers to this object, so a test has to wait for the run to end before
  // its Producer goes out of scope.
  CombinedProducer function() {
    return [this](const ProgressCallback& progress, const CancelToken& signal) -> ConversionResult {
      ++calls;
      // Reported before `started` is set, so a test that waits for the start can expect this
      // progress to have been sent.
      progress(0.25);
      switch (mode) {
        case Mode::make:
          break;
        case Mode::fail:
          throw Failure("Could not join the clips.");
        case Mode::block:
        case Mode::ignoreCancel:
          started.set_value();
          unblocked.wait();
          break;
        case Mode::awaitCancel: {
          std::promise<void> raised;
          signal.onCancel([&raised] { raised.set_value(); });
          started.set_value();
          raised.get_future().wait();
          // Worded unlike the session's own text, so a test can tell that the message line after a
          // cancel does not come from the producer.
          throw Cancelled("Conversion has been canceled.");
        }
      }
      auto bytes = std::make_shared<const Bytes>(Bytes{'j', 'o', 'i', 'n'});
      return {bytes, "video/mp4", size ? size : 4};
    };
  }
};

// The record a joined export is made for. Its name and mp4 format lead to the file name "Joined
// video-corvelo.mp4" that the save tests expect.
SourceItem joinedRecord() {
  SourceItem record;
  record.id = "joined-output";
  record.name = "Joined video";
  record.facts.kind = SourceKind::video;
  record.settings.format = OutputFormat::mp4;
  return record;
}

// Adds joined runs to the item runs of the base fixture, so a test can mix both kinds in one
// session.
class CombinedRun : public RunControl {
 protected:
  // Runs the joined export to its end.
  void exportJoined(Producer& producer, std::optional<std::string> key = "key-1") {
    harness.await([&](auto done) {
      harness.session->exportCombinedOutput(joinedRecord(), producer.function(), key, done);
    });
  }
  // Starts it and waits until the producer is running.
  std::future<void> startJoined(Producer& producer) {
    // Shared with the done callback, because the run ends after this function has returned.
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> ended = finished->get_future();
    harness.core.post([this, &producer, finished] {
      harness.session->exportCombinedOutput(joinedRecord(), producer.function(), "key-1",
                                            [finished] { finished->set_value(); });
    });
    producer.started.get_future().wait();
    return ended;
  }
  // Picks a folder and makes it the destination, so that later saves go through host.writer
  // instead of becoming downloads.
  void chooseFolder() {
    harness.host.pickedFolder = {"folder-token", "Exports", std::nullopt};
    harness.await([&](auto done) { harness.session->chooseExportFolder([done](PickedFolder) { done(); }); });
    harness.run([&] { harness.session->setSaveDestination("desktop", "keep-both"); });
  }
  std::size_t blobCount() {
    return harness.run([&] { return harness.host.blobs.size(); });
  }
};

// Holds the producer halfway to look at the running state, then lets it finish and checks the
// output, the exact size, the download and the cleared flags.
TEST_F(CombinedRun, ShowsProgressThenKeepsTheOutputAndDownloadsIt) {
  addItems({"a.wav", "b.wav"});
  harness.run([&] { harness.session->showMessage("an older message"); });
  Producer producer;
  producer.mode = Producer::Mode::block;
  std::future<void> ended = startJoined(producer);

  const nlohmann::json during = harness.snapshot();
  EXPECT_TRUE(during["exporting"].get<bool>());
  EXPECT_TRUE(during["canCancel"].get<bool>());
  EXPECT_EQ(during["joinedProgress"], 0.25);
  // The older message was cleared when the run started.
  EXPECT_EQ(during["message"], "");
  EXPECT_TRUE(during["combined"].is_null());
  producer.unblock.set_value();
  ended.wait();

  const Workspace state = harness.state();
  ASSERT_TRUE(state.combined);
  EXPECT_EQ(state.combined->id, "joined-output");
  EXPECT_EQ(state.combined->status, "Complete");
  EXPECT_EQ(state.combined->progress, 1);
  ASSERT_TRUE(state.combined->result);
  EXPECT_EQ(state.combined->result->output.bytes, 4);
  EXPECT_EQ(state.joinedProgress, 1);
  ASSERT_TRUE(state.joinedExactSize);
  EXPECT_EQ(state.joinedExactSize->key, "key-1");
  EXPECT_EQ(state.joinedExactSize->bytes, 4);
  // A download leaves only the prefix in the message line.
  EXPECT_EQ(state.message, "Combined export complete.");
  EXPECT_EQ(lastLog(), "Download started: Joined video-corvelo.mp4");
  ASSERT_EQ(state.downloads.size(), 1u);
  EXPECT_EQ(state.downloads[0].name, "Joined video-corvelo.mp4");
  EXPECT_FALSE(state.exporting || state.saving || state.saveInProgress);
  // The items themselves were not touched.
  EXPECT_THAT(statuses(), ElementsAre("Ready", "Ready"));
  EXPECT_EQ(script.calls, 0);
  const nlohmann::json after = harness.snapshot();
  EXPECT_EQ(after["combined"]["bytes"], 4);
  EXPECT_THAT(after["combined"]["url"].get<std::string>(), StartsWith("/blob/"));
}

TEST_F(CombinedRun, AFolderSaveReportsAfterThePrefix) {
  addItems({"a.wav"});
  chooseFolder();
  std::vector<std::string> written;
  harness.host.writer = [&](const std::string&, const std::string& name, std::span<const std::uint8_t> bytes,
                            const std::string&) -> std::optional<std::string> {
    // The true four bytes are what reaches the writer.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "join");
    written.push_back(name);
    return name;
  };
  Producer producer;
  exportJoined(producer, std::nullopt);
  const Workspace state = harness.state();
  EXPECT_THAT(written, ElementsAre("Joined video-corvelo.mp4"));
  EXPECT_EQ(state.message, "Combined export complete. Saved 1 file to Exports. Joined video-corvelo.mp4");
  EXPECT_FALSE(state.joinedExactSize);  // no configuration key was given
}

// In each case a first output of one byte is made under the key "old", then a second run under
// "new" either fails and leaves it or succeeds and replaces it.
TEST_F(CombinedRun, FailuresLeaveThePreviousOutputInPlace) {
  struct Case {
    std::string label;
    Producer::Mode mode;
    std::int64_t itemBytes;  // held by the one item
    std::int64_t outputBytes;
    std::string message;
  };
  // With 140 MB held by the item, 15 MB more makes 155 and is refused, while 10 MB makes exactly
  // 150. The last case succeeds and marks the edge; it would fail if the old output's single byte
  // were counted too.
  const Case cases[] = {
      {"producer fails", Producer::Mode::fail, 0, 0, "Combined export: Error: Could not join the clips."},
      {"over the held limit", Producer::Mode::make, 140 * kMB, 15 * kMB,
       "Combined export: Error: Exports exceed the 150 MB memory limit."},
      {"exactly at the held limit", Producer::Mode::make, 140 * kMB, 10 * kMB,
       "Combined export complete."},
  };
  for (const Case& c : cases) {
    test::WorkspaceHarness local(options());
    // The script is shared by all cases, so the item's declared size is set anew before its
    // export.
    script.sizes = {{"a.wav", c.itemBytes}};
    std::vector<MediaFile> files{fileOf("a.wav", wavBytes(1600))};
    local.add(std::move(files));
    local.await([&](auto done) { local.session->exportItems(std::nullopt, done); });
    Producer first;
    first.size = 1;
    local.await(
        [&](auto done) { local.session->exportCombinedOutput(joinedRecord(), first.function(), "old", done); });
    Producer producer;
    producer.mode = c.mode;
    producer.size = c.outputBytes;
    local.await(
        [&](auto done) { local.session->exportCombinedOutput(joinedRecord(), producer.function(), "new", done); });
    const Workspace state = local.state();
    EXPECT_EQ(state.message, c.message) << c.label;
    ASSERT_TRUE(state.combined && state.combined->result) << c.label;
    // Worked out from the expected message, so one set of checks covers both the kept and the
    // replaced output.
    const bool replaced = c.message == "Combined export complete.";
    EXPECT_EQ(state.combined->result->output.bytes, replaced ? c.outputBytes : 1) << c.label;
    EXPECT_EQ(state.joinedExactSize->key, replaced ? "new" : "old") << c.label;
    EXPECT_FALSE(state.exporting || state.saving) << c.label;
  }
}

TEST_F(CombinedRun, ANewOutputReplacesTheOldOneAndReleasesItsAddress) {
  addItems({"a.wav"});
  // The previous combined output does not count against the new one.
  Producer first;
  // Two outputs of 100 MB would exceed the 150 MB limit together, so the second run succeeds only
  // if the first is left out of the sum.
  first.size = 100 * kMB;
  exportJoined(first);
  const std::string oldBlob = harness.state().combined->result->address.id;
  Producer second;
  second.size = 100 * kMB;
  exportJoined(second);
  const Workspace state = harness.state();
  EXPECT_EQ(state.message, "Combined export complete.");
  EXPECT_NE(state.combined->result->address.id, oldBlob);
  // The old address must be gone from the host, not just from the state.
  EXPECT_FALSE(harness.run([&] { return harness.host.blobs.contains(oldBlob); }));
}

// Covers a producer that stops at the signal and one that finishes regardless. Both must end with
// the same message and without an output, an exact size, a download or a new blob.
TEST_F(CombinedRun, CancellingDropsTheOutputAndSavesNothing) {
  for (Producer::Mode mode : {Producer::Mode::awaitCancel, Producer::Mode::ignoreCancel}) {
    test::WorkspaceHarness local(options());
    local.add({fileOf("a.wav", wavBytes(1600))});
    const std::size_t blobsBefore = local.run([&] { return local.host.blobs.size(); });
    Producer producer;
    producer.mode = mode;
    auto finished = std::make_shared<std::promise<void>>();
    local.core.post([&, finished] {
      local.session->exportCombinedOutput(joinedRecord(), producer.function(), "k",
                                          [finished] { finished->set_value(); });
    });
    producer.started.get_future().wait();
    // The cancel is complete before the producer is unblocked, so the signal is already raised
    // when the ignoring producer returns its result.
    local.run([&] { local.session->cancelExport(); });
    // A producer that does not listen still returns; its output is not kept.
    if (mode == Producer::Mode::ignoreCancel) producer.unblock.set_value();
    finished->get_future().wait();
    const Workspace state = local.state();
    EXPECT_EQ(state.message, "Combined export cancelled.");
    EXPECT_FALSE(state.combined);
    EXPECT_FALSE(state.joinedExactSize);
    EXPECT_TRUE(state.downloads.empty());
    EXPECT_FALSE(state.exporting || state.saving);
    EXPECT_EQ(local.run([&] { return local.host.blobs.size(); }), blobsBefore);
  }
}

// The save fails after the output has been stored, so the combined result must survive. The
// failure text arrives without a full stop, and the message shows the one that was added.
TEST_F(CombinedRun, AFailedSaveKeepsTheOutput) {
  addItems({"a.wav"});
  chooseFolder();
  harness.host.writer = nullptr;  // the host refuses every write
  Producer producer;
  exportJoined(producer);
  const Workspace state = harness.state();
  EXPECT_EQ(state.message,
            "Combined export: Error: Saved 0 file(s); 0 skipped before saving stopped. Choose an export folder "
            "first. Your output is retained; use Save again.");
  ASSERT_TRUE(state.combined);
  EXPECT_TRUE(state.combined->result);
  EXPECT_FALSE(state.saveInProgress || state.saving || state.exporting);
}

// Each kind of run is asked for while the other is held open. The refused request calls done at
// once, so the waiting helper returns although the first run is still blocked.
TEST_F(CombinedRun, RunsNeverOverlap) {
  addItems({"block.wav"});
  // A joined export asked for during a per-item run is ignored.
  std::promise<void> itemsDone;
  harness.core.post([&] { harness.session->exportItems(std::nullopt, [&] { itemsDone.set_value(); }); });
  script.blockedStarted.get_future().wait();
  Producer ignored;
  exportJoined(ignored);
  EXPECT_EQ(ignored.calls, 0);
  script.unblock.set_value();
  itemsDone.get_future().wait();

  // And the other way round.
  Producer producer;
  producer.mode = Producer::Mode::block;
  std::future<void> ended = startJoined(producer);
  // The count includes the conversion made earlier in this test, so it is compared before and
  // after instead of with zero.
  const int callsBefore = script.calls;
  harness.await([&](auto done) { harness.session->exportItems(std::nullopt, done); });
  EXPECT_EQ(script.calls, callsBefore);
  producer.unblock.set_value();
  ended.wait();
  EXPECT_EQ(harness.state().message, "Combined export complete.");
}

// The counterpart to replacing a combined output: here the 140 MB combined output stays, so the
// item's 15 MB would make 155 and the item fails.
TEST_F(CombinedRun, APerItemRunCountsTheCombinedOutputInItsLimit) {
  script.sizes = {{"a.wav", 15 * kMB}};
  addItems({"a.wav"});
  Producer producer;
  producer.size = 140 * kMB;
  exportJoined(producer);
  exportAll();
  const Workspace state = harness.state();
  EXPECT_THAT(statuses(), ElementsAre("Failed"));
  EXPECT_EQ(state.items[0].error, "Error: Exports exceed this prototype\u2019s 150 MB memory limit.");
  EXPECT_TRUE(state.combined);
}

}  // namespace
}  // namespace corvelo
