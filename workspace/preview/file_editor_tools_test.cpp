/*
 * Checks which tool tabs an item is offered and how tab and duration calls change items in a live
 * session. The tab table calls editorTabs on bare items, while the other tests go through the
 * harness and its session. There addItem disguises a real sound as the wanted item and marks it
 * finished, so a cleared output can be recognised by its status going back to "Ready".
 */
#include "workspace/preview/editor_tabs.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/settings/test_sources.hpp"
#include "workspace/derived_values.hpp"
#include "workspace/test_workspace.hpp"

namespace corvelo {
namespace {

using test::WorkspaceHarness;

// Builds an item outside a workspace, with just the two things the tab rules look at: facts and
// format.
SourceItem itemOf(SourceFacts facts, OutputFormat format) {
  SourceItem item;
  item.facts = std::move(facts);
  item.settings.format = format;
  return item;
}

TEST(EditorTabs, FollowTheItemAndItsFormat) {
  using Tabs = std::vector<std::string>;
  struct Case {
    const char* what;
    SourceItem item;
    Tabs tabs;
  };
  // Some rows differ in one point to show what decides a tab: sound adds "Audio" to a video clip,
  // a GIF or single frame adds "Background", and an animated GIF keeps "Trim" where a still image
  // has none. Whole lists are compared, so the order counts as well.
  const Case cases[] = {
      {"still image to PNG", itemOf(test::stillImage(640, 480), OutputFormat::png), Tabs{"Resize", "Background"}},
      {"still image as a clip", itemOf(test::stillImage(640, 480), OutputFormat::mp4), Tabs{"Resize", "Background"}},
      {"audio file", itemOf(test::audioOnly(), OutputFormat::mp3), Tabs{"Trim"}},
      {"video to WAV", itemOf(test::videoSource(640, 480), OutputFormat::wav), Tabs{"Trim"}},
      {"video with sound to MP4", itemOf(test::videoSource(640, 480), OutputFormat::mp4), Tabs{"Trim", "Resize", "Audio"}},
      {"silent video to WebM", itemOf(test::videoSource(640, 480, "MP4", false), OutputFormat::webm), Tabs{"Trim", "Resize"}},
      {"video to GIF", itemOf(test::videoSource(640, 480), OutputFormat::gif), Tabs{"Trim", "Resize", "Background"}},
      {"video to a frame", itemOf(test::videoSource(640, 480), OutputFormat::jpg), Tabs{"Trim", "Resize", "Background"}},
      {"animated GIF to MP4", itemOf(test::animatedGif(320, 240), OutputFormat::mp4), Tabs{"Trim", "Resize", "Background"}},
  };
  // The row's text is added to a failure, since the loop would otherwise not show which case
  // broke.
  for (const Case& c : cases) EXPECT_EQ(editorTabs(c.item), c.tabs) << c.what;
}

// Half a second of silence, made into whatever item a case needs.
std::string addItem(WorkspaceHarness& harness, const std::string& name, const SourceFacts& facts, OutputFormat format) {
  const AddedFiles added = harness.add({test::fileOf("sound.wav", test::wavBytes(8000))});
  // An empty id tells the caller that nothing was added, and keeps front() from being called on an
  // empty list.
  if (added.empty()) return {};
  const std::string id = added.front().id;
  harness.run([&] {
    // The facts are written past the session's setters, as no call would turn a sound into a
    // picture.
    SourceItem& item = *findItem(const_cast<Workspace&>(harness.session->state()), id);
    item.name = name;
    item.facts = facts;
    item.settings.format = format;
    // Seeds a finished status and an old error, so a test can tell a cleared output from an
    // untouched one.
    item.status = "Complete";
    item.error = "old";
  });
  return id;
}

TEST(FileEditorTools, AStillImageNeverKeepsTheTrimTab) {
  WorkspaceHarness harness;
  const std::string id = addItem(harness, "photo.png", test::stillImage(64, 48), OutputFormat::png);
  harness.run([&] { harness.session->editItem(id); });
  harness.run([&] { harness.session->changeItemSettings({}, std::vector<std::string>{id}); });
  EXPECT_EQ(harness.state().tab, "Resize");
  // A still image offers no "Trim", so the request is dropped and the tab stays where it was.
  harness.run([&] { harness.session->setTab("Trim"); });
  EXPECT_EQ(harness.state().tab, "Resize");
  harness.run([&] { harness.session->setTab("Background"); });
  EXPECT_EQ(harness.state().tab, "Background");
  EXPECT_EQ(harness.snapshot()["editorTabs"], nlohmann::json({"Resize", "Background"}));
}

// Uses three images: one that follows the default, one with its own duration and one exported as a
// picture, for which the duration does not matter.
TEST(FileEditorTools, ImageDurationsFollowTheDefaultUnlessAnImageHasItsOwn) {
  WorkspaceHarness harness;
  const std::string follows = addItem(harness, "a.png", test::stillImage(64, 48), OutputFormat::mp4);
  const std::string own = addItem(harness, "b.png", test::stillImage(64, 48), OutputFormat::webm);
  const std::string picture = addItem(harness, "c.png", test::stillImage(64, 48), OutputFormat::png);
  harness.run([&] { harness.session->setImageDuration(own, 3, false); });
  // Returns a copy of the item as it is now, so no pointer into the state outlives the call.
  auto item = [&](const std::string& id) { return *findItem(harness.state(), id); };
  EXPECT_EQ(item(own).facts.sequenceSeconds, 3);
  // Going from no own value to 3 s changes the clip's length, so the finished output is dropped.
  // The clip beside it keeps its own.
  EXPECT_EQ(item(own).status, "Ready");
  EXPECT_EQ(item(follows).status, "Complete");

  // A new default resets only the clips that follow it.
  harness.run([&] { harness.session->setImageDefaultDuration(2); });
  EXPECT_EQ(harness.state().sequence.seconds, 2);
  EXPECT_EQ(item(follows).status, "Ready");
  EXPECT_FALSE(item(follows).error);
  // A PNG has no length, so the new default leaves its finished output alone.
  EXPECT_EQ(item(picture).status, "Complete");

  struct Case {
    const char* what;
    double seconds;
    bool makeDefault;
    std::optional<double> own;
    double defaultSeconds;
  };
  // The rows build on each other and must stay in this order. They start from an own value of 3
  // and a default of 2: the two refused values leave both as they are, 10 is accepted, 2 equals
  // the default and removes the own value, and 4 is set first as the image's own and then as the
  // default.
  const Case cases[] = {
      {"past the limit", 10.01, false, 3, 2},
      {"below the limit", 0.09, false, 3, 2},
      {"the limit itself", 10, false, 10, 2},
      {"the default is no override", 2, false, std::nullopt, 2},
      {"a new own value", 4, false, 4, 2},
      // The same value as its own, made the default: the image follows the default again.
      {"made the default", 4, true, std::nullopt, 4},
  };
  for (const Case& c : cases) {
    harness.run([&] { harness.session->setImageDuration(own, c.seconds, c.makeDefault); });
    EXPECT_EQ(item(own).facts.sequenceSeconds, c.own) << c.what;
    EXPECT_EQ(harness.state().sequence.seconds, c.defaultSeconds) << c.what;
  }
  // The default is 4 by now, so 5 gives the image a value of its own for the next call to remove.
  harness.run([&] { harness.session->setImageDuration(own, 5, false); });
  harness.run([&] { harness.session->useDefaultImageDuration(own); });
  EXPECT_FALSE(item(own).facts.sequenceSeconds);
  // Zero, a value past the upper bound and NaN are all refused, so the default stays at the 4 left
  // by the table's last row.
  for (double refused : {0.0, 10.5, std::nan("")}) {
    harness.run([&] { harness.session->setImageDefaultDuration(refused); });
    EXPECT_EQ(harness.state().sequence.seconds, 4);
  }
}

}  // namespace
}  // namespace corvelo
