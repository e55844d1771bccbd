// Adding sources through every entry point of the workspace.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "workspace/derived_values.hpp"
#include "workspace/test_workspace.hpp"
#include "workspace/workspace_session.hpp"

namespace corvelo {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using test::fileOf;
using test::wavBytes;
using test::WorkspaceHarness;

// Four picks go in together: two sound files, a text file and a reference the host never issued.
// The two that work become items in picked order, while each of the others adds one line to the
// message instead of stopping the rest.
TEST(Intake, EachPickedFileFailsOnItsOwnAndFailedTokensAreReleased) {
  WorkspaceHarness harness;
  const HostFileRef first = harness.host.registerFile("first.wav", wavBytes(8000));
  const HostFileRef notes = harness.host.registerFile("notes.txt", Bytes{'h', 'e', 'l', 'l', 'o'});
  // This token was never registered, so the failure comes from the host and not from probing. That
  // is why its message line below carries no "Error: " part.
  const HostFileRef gone{"t-unknown", "gone.wav"};
  const HostFileRef last = harness.host.registerFile("last.wav", wavBytes(16000));
  harness.host.picked.files = {first, notes, gone, last};

  harness.await([&](auto done) { harness.session->pickFiles(done); });
  const Workspace state = harness.state();
  ASSERT_EQ(state.items.size(), 2u);
  EXPECT_EQ(state.items[0].name, "first.wav");
  EXPECT_EQ(state.items[1].name, "last.wav");
  EXPECT_EQ(state.items[0].sourceToken, first.token);
  EXPECT_EQ(state.items[1].analyticsSource, "user");
  EXPECT_EQ(state.selected.size(), 2u);

  // One line per failing file: the probing failure as an error, the host's text as it is.
  const auto newline = state.message.find('\n');
  // Asserted rather than expected, because both cuts below are made at this position.
  ASSERT_NE(newline, std::string::npos);
  EXPECT_THAT(state.message.substr(0, newline), StartsWith("notes.txt: Error: "));
  EXPECT_EQ(state.message.substr(newline + 1), "gone.wav: Source file not found");
  // Only the failed file's token is gone. The tokens of added files must stay known, since an item
  // keeps referring to its source through sourceToken.
  EXPECT_FALSE(harness.host.knows(notes.token));
  EXPECT_TRUE(harness.host.knows(first.token));
  EXPECT_TRUE(harness.host.knows(last.token));
  EXPECT_FALSE(state.adding);
  // Two enabled files lead to the batch view; a single one opens the file editor, as a later test
  // shows.
  EXPECT_EQ(viewName(state), "batchEditor");

  const nlohmann::json item = harness.snapshot()["items"][0];
  EXPECT_EQ(item["kind"], "audio");
  EXPECT_EQ(item["status"], "Ready");
  EXPECT_EQ(item["previewType"], "audio/wav");
  // Sound has no picture to draw, so the key is left out of the snapshot altogether.
  EXPECT_FALSE(item.contains("thumbnail"));
  // The first six characters of the preview are cut off to get the key into the host's blobs. The
  // size is the 8000 asked of wavBytes plus the 44 bytes of a plain WAV header, so the preview
  // holds the whole file.
  EXPECT_EQ(harness.host.blobs.at(item["preview"].get<std::string>().substr(6)).first->size(), 8044u);
}

// The exporting flag alone makes the workspace busy here. A refused drop leaves no item and no
// message, yet its token still has to be given back to the host.
TEST(Intake, DropsWhileBusyAreRefusedAndReleased) {
  WorkspaceHarness harness;
  const HostFileRef dropped = harness.host.registerFile("late.wav", wavBytes(8000));
  harness.run([&] { harness.session->setExporting(true); });
  harness.await([&](auto done) { harness.session->takeDrop({dropped}, done); });
  EXPECT_TRUE(harness.state().items.empty());
  EXPECT_EQ(harness.state().message, "");
  EXPECT_FALSE(harness.host.knows(dropped.token));

  // The other entry points refuse as well, each in its own way.
  std::optional<AddedFiles> upload = AddedFiles{};
  // The variable starts out holding an empty list, so finding it without a value afterwards proves
  // that the callback ran and delivered the refusal.
  harness.await([&](auto done) {
    harness.session->addUpload(fileOf("up.wav", wavBytes(8000)), [&, done](std::optional<AddedFiles> added) {
      upload = added;
      done();
    });
  });
  EXPECT_FALSE(upload);
  AssistantAddition assistant;
  harness.await([&](auto done) {
    harness.session->addAssistantFile(fileOf("edit.png", Bytes(3, 0)), [&, done](AssistantAddition result) {
      assistant = result;
      done();
    });
  });
  // Three zero bytes are no PNG picture, so getting the busy sentence instead of a probing error
  // shows which check answers first.
  EXPECT_EQ(assistant.failure, "Wait for the current operation to finish and try again.");
  EXPECT_TRUE(harness.state().items.empty());
}

// With one file added, the view goes straight to that item's editor. The upper-case ending is
// deliberate input: the case of the extension must not matter.
TEST(Intake, OneAddedFileOpensItsEditorAndClosesTheAddPanel) {
  WorkspaceHarness harness;
  harness.run([&] { harness.session->openAddPanel(); });
  std::optional<AddedFiles> upload;
  harness.await([&](auto done) {
    harness.session->addUpload(fileOf("voice.WAV", wavBytes(8000)), [&, done](std::optional<AddedFiles> added) {
      upload = added;
      done();
    });
  });
  // Asserted, as the lines below dereference the result and take its front element.
  ASSERT_TRUE(upload);
  ASSERT_EQ(upload->size(), 1u);
  const Workspace state = harness.state();
  EXPECT_FALSE(state.addPanelOpen);
  EXPECT_EQ(viewName(state), "fileEditor");
  EXPECT_EQ(currentItem(state)->id, upload->front().id);
  // The pattern is a version 4 UUID in lower case: the third group starts with 4 and the fourth
  // with 8, 9, a or b.
  EXPECT_THAT(upload->front().id, ::testing::MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
}

// The same call is made twice, first with bytes that cannot be probed and then with a good file. A
// failure must leave the selection as it was; a success replaces it.
TEST(Intake, KeptEditsThatFailRestoreTheSelection) {
  WorkspaceHarness harness;
  harness.add({fileOf("a.wav", wavBytes(8000)), fileOf("b.wav", wavBytes(8000))});
  const Workspace before = harness.state();
  AssistantAddition kept;
  harness.await([&](auto done) {
    harness.session->keepEditedVersions({fileOf("broken.txt", Bytes(4, 1))}, true, [&, done](AssistantAddition r) {
      kept = r;
      done();
    });
  });
  ASSERT_TRUE(kept.failure);
  EXPECT_THAT(*kept.failure, StartsWith("broken.txt: Error: "));
  EXPECT_EQ(harness.state().selected, before.selected);

  harness.await([&](auto done) {
    harness.session->keepEditedVersions({fileOf("edited.wav", wavBytes(8000))}, true, [&, done](AssistantAddition r) {
      // The whole result is overwritten, so the failure kept from the first call cannot leak into
      // the check after this one.
      kept = r;
      done();
    });
  });
  EXPECT_FALSE(kept.failure);
  const Workspace after = harness.state();
  // The comparison is with a list of one: the edited version takes the place of the earlier
  // selection and is not appended to it.
  EXPECT_EQ(after.selected, std::vector<std::string>{kept.added.front().id});
  EXPECT_EQ(after.items.back().analyticsSource, "edited");
}

// Three samples are tried in one workspace: one whose file the host does not have, one whose link
// cannot be opened, and one that is put in place first and then succeeds.
TEST(Intake, SamplesComeFromTheProgramsFilesAndTheOutsideOneFails) {
  WorkspaceHarness harness;
  harness.await([&](auto done) { harness.session->addSample("music", done); });
  EXPECT_EQ(harness.state().message,
            "Could not add Music clip · MP3. The file host returned HTTP 404. Check the link and try again.");
  harness.await([&](auto done) { harness.session->addSample("maximus", done); });
  EXPECT_THAT(harness.state().message,
              HasSubstr("Could not add Are You Not Entertained? · Tenor. Could not open this link."));

  // The content is WAV although the path ends in mp3. The add still succeeds, and the item keeps
  // the name from the path.
  harness.host.programFiles["/fixtures/t-rex-roar.mp3"] = std::make_shared<const Bytes>(wavBytes(8000));
  harness.await([&](auto done) { harness.session->addSample("t-rex-roar", done); });
  const Workspace state = harness.state();
  // A count of one also shows that the two failed samples left no items behind.
  ASSERT_EQ(state.items.size(), 1u);
  EXPECT_EQ(state.items[0].name, "t-rex-roar.mp3");
  EXPECT_EQ(state.items[0].analyticsSource, "sample");
  EXPECT_FALSE(state.adding);
}

}  // namespace
}  // namespace corvelo
