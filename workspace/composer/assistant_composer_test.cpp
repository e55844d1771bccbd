/*
 * Drives the assistant composer inside a workspace harness, with generated test media and a
 * scripted editing service, and checks the resulting panel state, item settings, activity log and
 * submissions. A typical test adds files, calls the composer through `act()`, waits in `settled()`
 * until work and availability checks have ended, and then reads the returned JSON. The wait
 * matters between steps, because a newer request cancels one that is still running.
 * `FakeEditService` is shared between the test and the service calls, so its state sits behind a
 * mutex and its counters let a test wait for or count edits. The two derived fixtures differ from
 * `Composer` just in their timings.
 */
#include "workspace/composer/assistant_composer.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "engine/probe/test_media.hpp"
#include "engine/test_folder.hpp"
#include "workspace/composer/composer_texts.hpp"
#include "workspace/derived_values.hpp"
#include "workspace/test_workspace.hpp"

namespace corvelo {
namespace {

using test::WorkspaceHarness;

// An editing service that records what it was sent. Edits can be held until
// released, and each call answers from a script of outcomes.
struct FakeEditService {
  // `edited` returns the source bytes as a PNG, `rateLimited` throws the limit error, and
  // `waitForCancel` gives no result until the caller's token is raised.
  enum class Answer { edited, rateLimited, waitForCancel };

  // Guards the fields below; `wake` is notified when an edit is released or about to return.
  std::mutex mutex;
  std::condition_variable wake;
  int checks = 0;
  std::vector<std::string> submitted;  // "name|prompt|mode"
  std::vector<Answer> script;          // consumed in order; then "edited"
  // While true, edits wait before answering, except those scripted as `waitForCancel`, which never
  // look at it.
  bool hold = false;
  // Counts edits that got past the hold, including the ones that then throw a rate limit.
  // Cancelled `waitForCancel` calls are not counted.
  int returned = 0;

  // Builds the two callables of the service: the availability check, which answers "openai", and
  // the edit itself. Both capture `this`, so the fake must outlive whatever holds the service.
  ImageEditService service() {
    return {[this](const CancelToken&) {
              std::lock_guard lock(mutex);
              ++checks;
              return std::string("openai");
            },
            [this](const EditSource& image, const std::string& prompt, const std::string& mode,
                   const CancelToken& cancel, const ServiceLog&) {
              std::unique_lock lock(mutex);
              // Recorded before the answer is chosen, so held, limited and timed-out calls count
              // as submissions too.
              submitted.push_back(image.name + "|" + prompt + "|" + mode);
              Answer answer = Answer::edited;
              // Taking the answer at the start of the call ties it to submission order, even if
              // the call is then held.
              if (!script.empty()) {
                answer = script.front();
                script.erase(script.begin());
              }
              // Nothing notifies `wake` when the token is raised, so the loop looks again every 10
              // ms. Waiting on the condition variable also lets go of the mutex, which keeps
              // `submissions()` usable meanwhile.
              if (answer == Answer::waitForCancel) {
                while (!cancel.cancelled()) wake.wait_for(lock, std::chrono::milliseconds(10));
                throw Cancelled("Cancelled");
              }
              // The hold does not watch the cancel token. A cancelled edit therefore still
              // delivers a result after `release()`, which is the late result that the typing test
              // needs.
              wake.wait(lock, [this] { return !hold; });
              // Raised before the throw below, so `waitReturned()` also sees rate-limited calls.
              ++returned;
              wake.notify_all();
              if (answer == Answer::rateLimited) throw EditRateLimitedError();
              return MediaFile{"edited.png", "image/png", image.file.bytes, 0};
            }};
  }
  void release() {
    std::lock_guard lock(mutex);
    hold = false;
    wake.notify_all();
  }
  // Blocks with no time limit until `count` edits have passed the hold; call `release()` first if
  // edits are held.
  void waitReturned(int count) {
    std::unique_lock lock(mutex);
    wake.wait(lock, [&] { return returned >= count; });
  }
  std::size_t submissions() {
    std::lock_guard lock(mutex);
    return submitted.size();
  }
};

class Composer : public ::testing::Test {
 protected:
  // Runs once per test suite, not per test. The derived fixtures inherit it, so their suites
  // generate the media again after the previous suite's teardown.
  static void SetUpTestSuite() {
    folder_ = std::make_unique<test::TestFolder>();
    photo_ = test::makeMedia(*folder_, "photo.png", "-f lavfi -i testsrc2=s=96x64 -frames:v 1");
    // A red 32 × 24 box in the middle of a white 64 × 48 image: (64 − 32) / 2 = 16 and (48 − 24) /
    // 2 = 12. It has a clear subject on a plain background, while `blank_` is the same white with
    // no subject.
    framed_ = test::makeMedia(*folder_, "framed.png",
                              "-f lavfi -i color=white:s=64x48 -vf drawbox=x=16:y=12:w=32:h=24:color=red:t=fill "
                              "-frames:v 1");
    blank_ = test::makeMedia(*folder_, "blank.png", "-f lavfi -i color=white:s=64x48 -frames:v 1");
    jpeg_ = test::makeMedia(*folder_, "photo.jpg", "-f lavfi -i testsrc2=s=96x64 -frames:v 1");
    clip_ = test::makeMedia(*folder_, "clip.mp4", "-f lavfi -i testsrc=s=64x48:d=2:r=10 -pix_fmt yuv420p");
  }
  static void TearDownTestSuite() { folder_.reset(); }

  // The service and timings go into the options before the harness is built, since the harness
  // takes the options over.
  explicit Composer(ComposerTimings timings = {}) {
    WorkspaceOptions options;
    options.imageEdit = edits_.service();
    options.composerTimings = timings;
    harness_ = std::make_unique<WorkspaceHarness>(std::move(options));
  }

  // Adds the files in one call and returns the ids in the order the harness reports them. Reusing
  // the same bytes under several names gives separate items.
  std::vector<std::string> add(const std::vector<std::pair<std::string, const Bytes*>>& files) {
    std::vector<MediaFile> media;
    for (const auto& [name, bytes] : files) media.push_back(test::fileOf(name, *bytes));
    std::vector<std::string> ids;
    for (const AddedFile& added : harness_->add(std::move(media))) ids.push_back(added.id);
    return ids;
  }

  // Runs `act` on the composer through the harness, because the composer belongs to the core
  // thread. Work it starts may still be going on afterwards; use `settled()` before checking
  // results.
  template <class Act>
  void act(Act act) {
    harness_->run([&] { act(harness_->session->composer()); });
  }

  // The panel once no operation or availability check is going on.
  nlohmann::json settled() {
    // The deadline does not fail the test by itself. After 60 s the last snapshot is returned as
    // it is, and the caller's expectations decide.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    nlohmann::json composer = harness_->snapshot()["composer"];
    // A confirmation that is still checking availability counts as busy, since its status is not
    // final. One that merely waits for the user does not, or `settled()` would sit out the whole
    // deadline.
    auto busy = [](const nlohmann::json& c) {
      return c["busy"] == true || (c["confirmation"].is_object() && c["confirmation"]["checking"] == true);
    };
    while (busy(composer) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      composer = harness_->snapshot()["composer"];
    }
    return composer;
  }

  // For a state in the middle of a run, such as the rate-limit pause, which `settled()` could wait
  // past. It too returns the last snapshot when the deadline passes.
  nlohmann::json waitFor(const std::function<bool(const nlohmann::json&)>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    nlohmann::json composer = harness_->snapshot()["composer"];
    while (!ready(composer) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      composer = harness_->snapshot()["composer"];
    }
    return composer;
  }

  // The id must belong to an item of the workspace, as the found item is dereferenced without a
  // check.
  OutputSettings settingsOf(const std::string& id) {
    return harness_->run([&] { return findItem(harness_->session->state(), id)->settings; });
  }

  std::vector<std::string> logDetails() {
    std::vector<std::string> details;
    // Held in a local because the loop walks a reference into it; a temporary snapshot could be
    // gone before the loop ends.
    const nlohmann::json snapshot = harness_->snapshot();
    for (const auto& entry : snapshot["activity"]) details.push_back(entry["detail"]);
    return details;
  }

  static std::unique_ptr<test::TestFolder> folder_;
  static Bytes photo_, framed_, blank_, jpeg_, clip_;
  // Declared before `harness_` so that it is destroyed after it: the harness holds callables that
  // point into this object.
  FakeEditService edits_;
  std::unique_ptr<WorkspaceHarness> harness_;
};

std::unique_ptr<test::TestFolder> Composer::folder_;
Bytes Composer::photo_, Composer::framed_, Composer::blank_, Composer::jpeg_, Composer::clip_;

TEST(ComposerTexts, SizesChangesAndSummaries) {
  // Units are decimal and values keep about three significant digits. The unit is picked before
  // rounding, so 999999 is 999.999 KB and shows as "1000 KB", not "1 MB". Trailing zeros are
  // dropped, as in "1.5 KB".
  const struct {
    double bytes;
    const char* text;
  } sizes[] = {{250000, "250 KB"}, {1234567, "1.23 MB"}, {999999, "1000 KB"}, {1500, "1.5 KB"}, {1000000, "1 MB"}};
  for (const auto& size : sizes) EXPECT_EQ(decimalSizeText(size.bytes), size.text) << size.bytes;
  EXPECT_EQ(groupedNumber(1234567), "1,234,567");

  OutputSettings png;
  png.format = OutputFormat::png;
  // The tested file is 200,000 bytes against a limit of 250,000, which the lines below show as
  // "200 KB · under 250 KB".
  SizeLimitTest toJpeg{{{"format", "jpg"}, {"quality", 60}}, 200000, 250000, 96, 64, OutputFormat::jpg};
  // Names a quality equal to the current 75 and has no limit, so it covers both "already match"
  // and a line that ends in "test output".
  SizeLimitTest same{{{"quality", 75}}, 1200, std::nullopt, 96, 64, OutputFormat::png};
  // 40 px wide gives 64 × 40 / 96 ≈ 26.7, so 27 px high. The change text names just the width that
  // was asked for.
  SizeLimitTest narrower{{{"resizeMode", "width"}, {"width", 40}}, 900, 250000, 40, 27, OutputFormat::png};
  EXPECT_EQ(changeText(png, toJpeg, "PNG"), "PNG → JPG · Quality 75% → 60%");
  EXPECT_EQ(changeText(png, same, "PNG"), "Current settings already match");
  EXPECT_EQ(changeText(png, narrower, "PNG"), "Resize to 40 px wide");
  // A photo set to PNG output by default: the change reads from its own format,
  // except when it goes back to that format.
  SizeLimitTest toWebp{{{"format", "webp"}, {"quality", 75}}, 90000, 200000, 96, 64, OutputFormat::webp};
  EXPECT_EQ(changeText(png, toWebp, "JPG"), "JPG → WEBP");
  // Reading from the photo's own format here would give "JPG → JPG", so the text starts from the
  // current PNG output instead.
  EXPECT_EQ(changeText(png, toJpeg, "JPG"), "PNG → JPG · Quality 75% → 60%");

  const std::vector<AppliedChange> alike = {{"a", "a.png", png, toJpeg, "PNG"}, {"b", "b.png", png, toJpeg, "PNG"}};
  EXPECT_EQ(settingsSummary(alike), "2 files · PNG → JPG · Quality 75% → 60% · under 250 KB");
  // The summary spells out a change when the files share it. With differing changes it falls back
  // to a general text, and the limit is left out as well.
  const std::vector<AppliedChange> mixed = {{"a", "a.png", png, toJpeg, "PNG"}, {"b", "b.png", png, same, "PNG"}};
  EXPECT_EQ(settingsSummary(mixed), "2 files · Export settings updated");
  // The flag puts the file name in front of each line, which the single-file line below does
  // without.
  EXPECT_EQ(appliedLines(mixed, true).back(), "b.png · Current settings already match · 1.2 KB · test output");
  EXPECT_EQ(appliedLines({alike.front()}, false).front(), "PNG → JPG · Quality 75% → 60% · 200 KB · under 250 KB");
}

TEST_F(Composer, ASizeLimitRequestOnTheBatchTestsEachImageAndAppliesItsResult) {
  const auto ids = add({{"a.png", &photo_}, {"b.png", &photo_}, {"c.png", &photo_}});
  act([](AssistantComposer& c) { c.run("optimize these images for under 250 KB each"); });
  const nlohmann::json panel = settled();
  EXPECT_EQ(panel["applied"]["heading"], "Applied settings to 3 images");
  ASSERT_EQ(panel["history"].size(), 1u);
  const std::string summary = panel["history"][0]["summary"];
  // Only the start and the end are fixed; the part between them may name a quality that depends on
  // the encoder's output size.
  EXPECT_TRUE(summary.starts_with("3 files · PNG → JPG")) << summary;
  EXPECT_TRUE(summary.ends_with(" · under 250 KB")) << summary;
  for (const std::string& id : ids) EXPECT_EQ(settingsOf(id).format, OutputFormat::jpg);
  // In the batch view the field's text lives in the workspace's `batchAssistDraft`, not in the
  // composer's part of the snapshot.
  EXPECT_EQ(harness_->snapshot()["batchAssistDraft"]["prompt"], "") << "the sent text leaves the field";
  const auto log = logDetails();
  EXPECT_NE(std::find(log.begin(), log.end(), "Request “optimize these images for under 250 KB each”."), log.end());
  // Matched by its start, because the rest of the line depends on the encoded result.
  EXPECT_NE(std::find_if(log.begin(), log.end(), [](const std::string& line) { return line.starts_with("b.png → JPG, 96 × 64, "); }),
            log.end());
}

// A photo is set to PNG output when added; the summary names the photo's own
// format, and the message line's older news gives way to the request.
TEST_F(Composer, ASettingsRequestOnAPhotoReadsFromItsOwnFormatAndClearsAnOlderMessage) {
  add({{"photo.jpg", &jpeg_}});
  // This sets the workspace's own message line, which is separate from the panel's `message`; the
  // last check reads the former.
  harness_->run([&] { harness_->session->showMessage("notes.txt: Error: Input has an unsupported or unrecognizable format."); });
  act([](AssistantComposer& c) { c.run("under 200 KB as webp"); });
  const nlohmann::json panel = settled();
  ASSERT_EQ(panel["history"].size(), 1u);
  const std::string summary = panel["history"][0]["summary"];
  EXPECT_TRUE(summary.starts_with("1 file · JPG → WEBP")) << summary;
  EXPECT_EQ(harness_->snapshot()["message"], "");
}

// What may happen while the images are being tested, and what the request then does.
TEST_F(Composer, ChangesDuringATestDecideWhatIsApplied) {
  const auto ids = add({{"a.png", &photo_}, {"b.png", &photo_}});
  const std::string request = "under 250 KB as webp";
  const struct {
    const char* name;
    std::function<void(WorkspaceSession&)> meanwhile;
    const char* message;
    std::size_t problems;
    bool applied;  // to b.png
  } cases[] = {
      {"typing cancels and drops the results", [](WorkspaceSession& s) { s.composer().type("x"); }, "", 0, false},
      {"a settings change on one image",
       [&](WorkspaceSession& s) {
         SettingsChange change;
         change.quality = 40;
         s.changeItemSettings(change, std::vector<std::string>{ids[0]});
       },
       "", 1, true},
      {"a change of selection",
       [&](WorkspaceSession& s) { s.toggleItemEnabled(ids[0], true); },
       "Selection changed. Run the request again to apply settings to the current selection.", 0, false},
  };
  const OutputSettings start = settingsOf(ids[1]);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The request and the interference share one core-thread task, so no test result can be
    // handled between them.
    harness_->run([&] {
      WorkspaceSession& s = *harness_->session;
      // Restores the selection and both items' settings, so a case does not depend on what the one
      // before it left behind.
      if (!isEnabled(s.state(), ids[0])) s.toggleItemEnabled(ids[0], true);
      s.changeItemSettings({}, ids, start);
      s.composer().run(request);
      c.meanwhile(s);
    });
    const nlohmann::json panel = settled();
    EXPECT_EQ(panel["message"], c.message);
    // The panel has null instead of an empty list when there are no problems.
    EXPECT_EQ(panel["problems"].is_null() ? 0u : panel["problems"]["lines"].size(), c.problems);
    if (c.problems) {
      EXPECT_EQ(panel["problems"]["lines"][0],
                "a.png · Settings changed during testing. Run the request again to test this image.");
      EXPECT_TRUE(panel["history"].empty()) << "a request with problems stays out of the history";
    }
    EXPECT_EQ(settingsOf(ids[1]).format == OutputFormat::webp, c.applied);
    // An emptied field also clears the last outcome, so the next case does not read this one's
    // message or problems.
    act([](AssistantComposer& c) { c.type(""); });
  }
}

TEST_F(Composer, AMemeRequestMakesAGifThatGifCommandsThenReframe) {
  // A single added file opens individually, which a meme request needs.
  const auto ids = add({{"clip.mp4", &clip_}});
  act([](AssistantComposer& c) { c.run("make this an animated GIF meme with the text: hello there"); });
  nlohmann::json panel = settled();
  EXPECT_EQ(panel["message"], "GIF meme ready to preview. You can change the captions in Layers.");
  EXPECT_EQ(settingsOf(ids[0]).format, OutputFormat::gif);
  // The hints now suggest GIF commands, since the item's output has become a GIF.
  EXPECT_EQ(panel["placeholder"], "Try “crop to square”, “zoom in”, or “set background to blue”");

  act([](AssistantComposer& c) { c.run("zoom in"); });
  panel = settled();
  EXPECT_EQ(panel["message"], "GIF framing updated.");
  EXPECT_EQ(panel["history"].size(), 2u);
  EXPECT_TRUE(settingsOf(ids[0]).gifZoom.has_value());

  // A meme needs one video; on a still the same zoom is no rule at all.
  const auto still = add({{"a.png", &photo_}});
  harness_->run([&] { harness_->session->editItem(still[0]); });
  act([](AssistantComposer& c) { c.run("zoom in"); });
  // With no GIF output open, "zoom in" is not taken as a GIF command and falls through to the
  // general hint.
  EXPECT_EQ(settled()["message"], "Try “under 250 KB”, “enhance lighting”, or “replace the sky with a sunset”.");
  act([](AssistantComposer& c) { c.run("make this a gif meme with the text: hi"); });
  EXPECT_EQ(settled()["message"], "Open a video or animated GIF individually to make a GIF meme.");
}

TEST_F(Composer, DeletingOrRevisingAnEntryReplaysTheLaterOnesFromTheRestoredSettings) {
  const auto ids = add({{"a.png", &photo_}});
  const OutputSettings original = settingsOf(ids[0]);
  // Each request has to settle before the next starts, or the next would cancel it and leave the
  // history short. An empty message here means that the request went through.
  for (const char* request : {"under 250 KB as webp", "export as jpeg at 48 px wide", "under 1.5 MB as PNG without resizing"}) {
    act([&](AssistantComposer& c) { c.run(std::string(request)); });
    ASSERT_EQ(settled()["message"], "") << request;
  }
  ASSERT_EQ(settled()["history"].size(), 3u);

  // Revising the second to another width re-runs the third after it.
  act([](AssistantComposer& c) {
    // After `editEntry()`, `type()` and `run()` work on the entry's revised text instead of the
    // request field.
    c.editEntry(1);
    c.type("export as jpeg at 32 px wide");
    c.run();
  });
  nlohmann::json panel = settled();
  // With three entries and index 1 revised, one entry follows it: 3 − 1 − 1 = 1.
  EXPECT_EQ(panel["message"], "Request updated. Reapplied 1 later request in order.");
  EXPECT_EQ(panel["history"][1]["request"], "export as jpeg at 32 px wide");
  // The third request ran last, so its PNG format and original size win over the revised JPEG at
  // 32 px.
  EXPECT_EQ(settingsOf(ids[0]).format, OutputFormat::png);
  EXPECT_EQ(settingsOf(ids[0]).resizeMode, "original");
  EXPECT_EQ(panel["focus"]["entry"], 1);

  // Deleting the first restores the settings of before it and re-runs the other two.
  act([](AssistantComposer& c) {
    c.editEntry(0);
    c.deleteEntry();
  });
  panel = settled();
  // The two entries after the deleted one run again from the settings it had started from, and
  // then move up to indexes 0 and 1.
  EXPECT_EQ(panel["message"], "Request deleted. Reapplied 2 later requests in order.");
  ASSERT_EQ(panel["history"].size(), 2u);
  EXPECT_EQ(panel["history"][0]["request"], "export as jpeg at 32 px wide");
  EXPECT_EQ(settingsOf(ids[0]).format, OutputFormat::png);

  // Deleting every entry puts the settings back as they were.
  for (int i = 0; i < 2; ++i) {
    act([](AssistantComposer& c) {
      c.editEntry(0);
      c.deleteEntry();
    });
    settled();
  }
  EXPECT_EQ(settingsOf(ids[0]), original);
  EXPECT_EQ(settled()["focus"]["entry"], nullptr) << "the field takes the focus";
}

TEST_F(Composer, ReplayFailuresLeaveTheHistoryAlone) {
  const auto ids = add({{"clip.mp4", &clip_}});
  act([](AssistantComposer& c) { c.run("make this an animated GIF meme with the text: hello"); });
  // Sent without waiting for the first request, so this relies on the meme's GIF settings being in
  // place by the time the next `act()` runs.
  act([](AssistantComposer& c) { c.run("zoom in"); });
  ASSERT_EQ(settled()["history"].size(), 2u);
  const OutputSettings made = settingsOf(ids[0]);

  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"under 250 KB", "These settings need an image."},
      {"hello there", "This revision needs an editable GIF or export setting."},
  };
  for (const auto& c : cases) {
    act([&](AssistantComposer& composer) {
      composer.editEntry(0);
      composer.type(c.text);
      composer.run();
    });
    const nlohmann::json panel = settled();
    EXPECT_EQ(panel["message"], c.message) << c.text;
    EXPECT_EQ(panel["history"][0]["request"], "make this an animated GIF meme with the text: hello");
    EXPECT_EQ(settingsOf(ids[0]), made);
    // Leaves the revision, so the next case opens the entry afresh.
    act([](AssistantComposer& composer) { composer.cancelEdit(); });
  }

  // A later GIF command fails once the revised entry no longer makes a GIF.
  act([](AssistantComposer& composer) {
    // Deleting the meme takes the clip back to its settings of before the GIF, which leaves "zoom
    // in" nothing to reframe.
    composer.editEntry(0);
    composer.deleteEntry();
  });
  EXPECT_EQ(settled()["message"],
            "Couldn’t reapply “zoom in”. A later request needs a GIF output from an earlier request.");
}

TEST_F(Composer, AGenerativeEditUploadsNothingUntilConfirmed) {
  add({{"a.png", &photo_}});
  act([](AssistantComposer& c) { c.run("make the sky look like a sunset"); });
  nlohmann::json panel = settled();
  ASSERT_TRUE(panel["confirmation"].is_object());
  EXPECT_EQ(panel["confirmation"]["reason"], "This edit needs a cloud image model.");
  EXPECT_EQ(panel["confirmation"]["status"],
            "OpenAI will receive a copy of this image (up to 1536 px per side) and your prompt.");
  // The availability check has run once, yet no image was handed to the edit callable.
  EXPECT_EQ(edits_.checks, 1);
  EXPECT_EQ(edits_.submissions(), 0u);

  act([](AssistantComposer& c) { c.cancelConfirmation(); });
  EXPECT_TRUE(settled()["confirmation"].is_null());
  EXPECT_EQ(edits_.submissions(), 0u) << "cancelling uploads nothing";

  // Cancelling dropped the confirmation, so the request has to be made again before it can be
  // confirmed.
  act([](AssistantComposer& c) { c.run("make the sky look like a sunset"); });
  // Lets the availability check end, so that `confirmEdit()` meets a confirmation that is ready.
  settled();
  act([](AssistantComposer& c) { c.confirmEdit(); });
  panel = settled();
  EXPECT_EQ(panel["message"], "AI edit · 1 of 1 ready");
  EXPECT_EQ(panel["summary"], "Edited preview ready to review");
  ASSERT_EQ(panel["previews"].size(), 1u);
  ASSERT_EQ(edits_.submissions(), 1u);
  // The last part is the mode that the availability check returned, passed on to the edit.
  EXPECT_EQ(edits_.submitted[0], "a.png|make the sky look like a sunset|openai");
  // The edit is what the preview shows: a settings change encodes nothing,
  // and nothing can be exported.
  SettingsChange jpeg;
  jpeg.format = OutputFormat::jpg;
  harness_->run([&] { harness_->session->changeItemSettings(jpeg, std::nullopt); });
  nlohmann::json snapshot = harness_->snapshot();
  ASSERT_EQ(snapshot["composer"]["previews"].size(), 1u);
  EXPECT_EQ(snapshot["preview"]["loading"], false);
  EXPECT_EQ(snapshot["canExport"], false);

  // Typing discards the previews, and the item's own preview is asked for again.
  act([](AssistantComposer& c) { c.type("m"); });
  EXPECT_TRUE(settled()["previews"].empty());
  snapshot = harness_->snapshot();
  EXPECT_EQ(snapshot["preview"]["loading"], true);
  EXPECT_EQ(snapshot["canExport"], true);
}

TEST_F(Composer, AnEditThatEndsAfterTypingIsDropped) {
  add({{"a.png", &photo_}});
  act([](AssistantComposer& c) { c.run("make the sky look like a sunset"); });
  settled();
  edits_.hold = true;
  act([](AssistantComposer& c) { c.confirmEdit(); });
  // Typing comes while the edit is held, so the cancellation is raised before a result can exist.
  // Releasing first could let the preview appear before the typing.
  act([](AssistantComposer& c) { c.type("x"); });
  edits_.release();
  edits_.waitReturned(1);
  // The result's post is queued before this one.
  harness_->run([] {});
  const nlohmann::json panel = settled();
  EXPECT_TRUE(panel["previews"].empty());
  EXPECT_EQ(panel["message"], "");
}

TEST(ComposerDefaults, WithoutAServiceTheConfirmationSaysEditsAreNotSetUp) {
  test::TestFolder folder;
  const Bytes png = test::makeMedia(folder, "a.png", "-f lavfi -i testsrc2=s=32x24 -frames:v 1");
  WorkspaceHarness harness;
  harness.add({test::fileOf("a.png", png)});
  harness.run([&] { harness.session->composer().run("make the sky look like a sunset"); });
  nlohmann::json composer;
  // Waits about 10 s at most for the check to end; this test has no fixture and so no `settled()`.
  for (int i = 0; i < 1000; ++i) {
    composer = harness.snapshot()["composer"];
    if (composer["confirmation"].is_object() && composer["confirmation"]["checking"] == false) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(composer["confirmation"]["status"], "Generative edits are not set up on this device.");
  EXPECT_EQ(composer["confirmation"]["canConfirm"], false);
}

class ComposerPauses : public Composer {
 protected:
  // The values are check, edit and pause. An unanswered edit is cut off after 300 ms and a pause
  // lasts 200 ms, so the time-out and the resumption both happen quickly.
  ComposerPauses() : Composer(ComposerTimings{std::chrono::milliseconds(5000), std::chrono::milliseconds(300),
                                              std::chrono::milliseconds(200)}) {}
};

TEST_F(ComposerPauses, ARateLimitPausesOnceAndATimeOutIsAProblem) {
  add({{"a.png", &photo_}, {"b.png", &photo_}, {"c.png", &photo_}});
  using A = FakeEditService::Answer;
  // a: limited, then edited; b: limited twice; c: no answer until the time-out.
  edits_.script = {A::rateLimited, A::edited, A::rateLimited, A::rateLimited, A::waitForCancel};
  act([](AssistantComposer& c) { c.run("make the sky look like a sunset"); });
  settled();
  act([](AssistantComposer& c) { c.confirmEdit(); });
  const nlohmann::json panel = settled();
  // Two calls for a.png, two for b.png and one for c.png. An image gets one retry after a pause; a
  // second limit makes it a problem and the run goes on to the next image.
  EXPECT_EQ(edits_.submissions(), 5u);
  EXPECT_EQ(panel["message"], "AI edit · 1 of 3 ready");
  ASSERT_EQ(panel["problems"]["lines"].size(), 2u);
  EXPECT_EQ(panel["problems"]["lines"][0], "b.png · The local editing server has reached its request limit.");
  EXPECT_EQ(panel["problems"]["lines"][1], "c.png · The edit timed out. Check provider usage before submitting again.");
  EXPECT_EQ(panel["previews"].size(), 1u);
}

class ComposerLongPause : public Composer {
 protected:
  // The pause is long enough that the test can look at the panel and stop the run well before it
  // would resume.
  ComposerLongPause() : Composer(ComposerTimings{std::chrono::milliseconds(5000), std::chrono::milliseconds(175000),
                                                 std::chrono::milliseconds(60000)}) {}
};

TEST_F(ComposerLongPause, StoppingDuringThePauseEndsTheRun) {
  add({{"a.png", &photo_}, {"b.png", &photo_}});
  // Once the script is used up the fake answers `edited`, so a run that resumed would show ready
  // images instead of none.
  edits_.script = {FakeEditService::Answer::rateLimited};
  act([](AssistantComposer& c) { c.run("make the sky look like a sunset"); });
  settled();
  act([](AssistantComposer& c) { c.confirmEdit(); });
  const nlohmann::json paused =
      waitFor([](const nlohmann::json& c) { return c["status"] == "Paused for the local server limit. Resuming in about a minute…"; });
  EXPECT_EQ(paused["showStop"], true);
  act([](AssistantComposer& c) { c.stopEdits(); });
  const nlohmann::json panel = settled();
  // a.png was sent once and refused, and was waiting for its retry. It counts as stopped before
  // submission together with b.png, hence two stopped beside one recorded submission.
  EXPECT_EQ(panel["message"], "AI edit · 0 of 2 ready · 2 stopped before submission");
  EXPECT_EQ(edits_.submissions(), 1u);
}

TEST_F(Composer, ACutoutThatCannotFindTheSubjectOffersAGenerativeEditForThatImage) {
  // The blank image sits between two that can be cut out, so the test also shows that a failure
  // does not end the run.
  add({{"a.png", &framed_}, {"b.png", &blank_}, {"c.png", &framed_}});
  act([](AssistantComposer& c) { c.run("remove the white background"); });
  const nlohmann::json panel = settled();
  EXPECT_EQ(panel["message"], "2 local previews ready.");
  EXPECT_EQ(panel["previews"].size(), 2u);
  EXPECT_EQ(panel["collapsed"], false);
  ASSERT_TRUE(panel["confirmation"].is_object());
  EXPECT_EQ(panel["confirmation"]["reason"], "Local cutout could not isolate the subject in these images.");
  // The offer covers the image that failed and leaves out the two that already have previews.
  EXPECT_EQ(panel["confirmation"]["sources"], "b.png");
  EXPECT_EQ(panel["canKeep"], false) << "keeping waits for the confirmation";

  act([](AssistantComposer& c) { c.cancelConfirmation(); });
  EXPECT_EQ(settled()["keepLabel"], "Keep 2 versions");
  act([](AssistantComposer& c) { c.keepPreviews(); });
  const nlohmann::json kept = settled();
  EXPECT_EQ(kept["message"], "2 edited versions selected for export.");
  EXPECT_EQ(kept["summary"], "2 edited versions kept");
  // Three added images plus two kept versions make five items. Keeping also sets the selection to
  // two, matching the message that the edited versions are selected.
  EXPECT_EQ(harness_->state().items.size(), 5u);
  EXPECT_EQ(harness_->state().selected.size(), 2u);
}

TEST_F(Composer, LeavingTheContextEndsThePanel) {
  const auto ids = add({{"a.png", &framed_}, {"b.png", &framed_}});
  act([](AssistantComposer& c) { c.run("remove the white background"); });
  ASSERT_EQ(settled()["previews"].size(), 2u);
  // Read before leaving, since the previews and their URLs are gone from the panel afterwards.
  const std::string url = settled()["previews"][0]["url"];
  // Opening one item changes the context from "batch" to that item's id, which starts an empty
  // panel.
  harness_->run([&] { harness_->session->editItem(ids[0]); });
  const nlohmann::json panel = harness_->snapshot()["composer"];
  EXPECT_EQ(panel["context"], ids[0]);
  EXPECT_TRUE(panel["previews"].empty());
  EXPECT_EQ(panel["message"], "");
  // The blob table belongs to the harness's host and is read here directly, so its mutex is held.
  // Its keys are the URLs without the "/blob/" prefix.
  std::lock_guard lock(harness_->host.mutex);
  EXPECT_FALSE(harness_->host.blobs.contains(url.substr(std::string("/blob/").size())))
      << "the previews' bytes are let go";
}

}  // namespace
}  // namespace corvelo
