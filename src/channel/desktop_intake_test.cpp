// In the desktop window, files chosen in the file dialog and files dropped on
// the window reach the same intake as uploads: a scripted dialog stands in for
// the real one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "src/channel/channel.hpp"
#include "src/lib/host.hpp"
#include "engine/test_folder.hpp"
#include "src/channel/test_page_client.hpp"
#include "src/platform/dialogs.hpp"
#include "src/platform/file_manager.hpp"
#include "workspace/test_workspace.hpp"

namespace corvelo {
namespace {

class ScriptedDialogs final : public Dialogs {
 public:
  bool available() const override { return true; }
  void pickFiles(std::function<void(std::vector<std::string>)> done) override { done(nextFiles); }
  void pickFolder(std::function<void(std::optional<std::string>)> done) override { done(std::nullopt); }
  std::vector<std::string> nextFiles;
};

class NoFileManager final : public FileManager {
 public:
  void showItem(const std::string&) override {}
};

TEST(DesktopIntake, PickedAndDroppedFilesBecomeItems) {
  test::TestFolder folder;
  const Bytes wave = test::wavBytes(8000);
  const std::string tone = folder.write("tone.wav", std::string(wave.begin(), wave.end()));
  const std::string notes = folder.write("notes.txt", "shopping list");
  ScriptedDialogs dialogs;
  NoFileManager fileManager;
  Host host(dialogs, fileManager, 0);
  test::TestPage page(host.channel().port(), host.channel().secret());

  // The dialog's choice, in its order: the text file is refused on its own line.
  dialogs.nextFiles = {notes, tone};
  const auto picked = page.command("pickFiles");
  ASSERT_EQ(picked.status, 200) << picked.body;
  nlohmann::json state = page.state();
  ASSERT_EQ(state["items"].size(), 1u);
  EXPECT_EQ(state["items"][0]["name"], "tone.wav");
  EXPECT_THAT(state["message"].get<std::string>(), ::testing::HasSubstr("notes.txt"));

  // A drop on the window goes through the same intake; the addition runs on
  // the core thread, so wait for its snapshot.
  host.takeDrop({tone});
  for (int i = 0; i < 200 && state["items"].size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    state = page.state();
  }
  ASSERT_EQ(state["items"].size(), 2u);
  EXPECT_EQ(state["items"][1]["name"], "tone.wav");
  EXPECT_NE(state["items"][0]["sourceToken"], state["items"][1]["sourceToken"]);
}

}  // namespace
}  // namespace corvelo
