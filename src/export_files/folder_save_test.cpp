// The workspace's folder save through the host's real export folder registry:
// what each conflict choice writes, the size limit, and a refusal part way.
#include "src/export_files/export_directories.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "engine/failure.hpp"
#include "engine/test_folder.hpp"
#include "workspace/runs/save_outputs.hpp"
#include "engine/test_failure.hpp"

namespace corvelo {
namespace {

using test::readText;
using test::TestFolder;
namespace fs = std::filesystem;

// Copies the content into a shared buffer, so the entry keeps its bytes after the string is gone.
SaveEntry entry(const std::string& name, const std::string& content) {
  auto bytes = std::make_shared<const Bytes>(content.begin(), content.end());
  return {name, name + ".src", bytes, "video/mp4"};
}

using test::failureOf;

// Saving into a real export folder through the host's registry.
class FolderSave : public ::testing::Test {
 protected:
  FolderSave() {
    const ExportFolderRef ref = folders.registerFolder(folder.path().string());
    // The label "Exports" is set here rather than taken from ref.label, and the reports name the
    // folder by it.
    destination = {"desktop", ref.token, "Exports"};
    // Notes each name before calling the registry, so attempted also holds names that were then
    // skipped or refused. The lambda captures this and must not outlive the fixture.
    write = [this](const std::string& token, const std::string& name, std::span<const std::uint8_t> bytes,
                   const std::string& conflict) {
      attempted.push_back(name);
      return folders.write(token, name, bytes, conflict);
    };
  }
  std::string save(const std::vector<SaveEntry>& entries, const std::string& conflict) {
    return saveOutputs(entries, destination, conflict, write).report;
  }
  TestFolder folder;
  ExportDirectories folders;
  SaveDestination destination;
  FolderWriter write;
  std::vector<std::string> attempted;
};

TEST_F(FolderSave, SkipAndKeepBothReportWhatWasWritten) {
  folder.write("b.mp4", "old");
  // b.mp4 exists, so the registry answers no name for it and the report counts it as skipped. The
  // a.mp4 written here is then in the way of the next save, which is why both files get (2) there.
  EXPECT_EQ(save({entry("a.mp4", "new a"), entry("b.mp4", "new b")}, "skip"), "Saved 1 file to Exports \u00b7 1 skipped. a.mp4");
  EXPECT_EQ(readText(folder / "b.mp4"), "old");
  EXPECT_EQ(save({entry("a.mp4", "2"), entry("b.mp4", "2")}, "keep-both"),
            "Saved 2 files to Exports. a (2).mp4, b (2).mp4");
  EXPECT_EQ(save({entry("a.mp4", "3")}, "skip"), "Saved 0 files to Exports \u00b7 1 skipped.");
}

// The second entry is one byte over the workspace's own limit. attempted holds only a.mp4:
// saveOutputs stops before it calls the writer for b.mp4, and does not go on to c.mp4.
TEST_F(FolderSave, AnOutputOver150MBStopsBeforeItsBytesReachTheHost) {
  const SaveEntry big{"b.mp4", "b.mov", std::make_shared<const Bytes>(kFolderSaveLimit + 1), "video/mp4"};
  const std::string failure = failureOf([&] { save({entry("a.mp4", "a"), big, entry("c.mp4", "c")}, "keep-both"); });
  EXPECT_EQ(failure,
            "Saved 1 file(s): a.mp4; 0 skipped before saving stopped. Folder saving currently supports files up to "
            "150 MB. Use Download for larger files.");
  EXPECT_EQ(attempted, std::vector<std::string>{"a.mp4"});
}

TEST_F(FolderSave, AHostRefusalPartWayKeepsEarlierFilesAndLeavesNoPartialOne) {
  folder.write("a.mp4", "old");
  auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  rlimit small = previous;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string failure = failureOf(
      [&] { save({entry("a.mp4", "1"), entry("b.mp4", "2"), entry("c.mp4", std::string(10000, 'x'))}, "skip"); });
  // Lifted before the checks, because the limit holds for the whole process.
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(failure, "Saved 1 file(s): b.mp4; 1 skipped before saving stopped. File too large (os error 27)");
  EXPECT_TRUE(fs::exists(folder / "b.mp4"));
  EXPECT_FALSE(fs::exists(folder / "c.mp4"));
}

}  // namespace
}  // namespace corvelo
