#include "workspace/runs/save_outputs.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "engine/failure.hpp"
#include "src/export_files/export_directories.hpp"
#include "engine/test_folder.hpp"

namespace corvelo {
namespace {

using test::readText;
using test::TestFolder;
namespace fs = std::filesystem;

SaveEntry entry(const std::string& name, const std::string& content) {
  auto bytes = std::make_shared<const Bytes>(content.begin(), content.end());
  return {name, name + ".src", bytes, "video/mp4"};
}

template <class Fn>
std::string failureOf(Fn&& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "no failure";
}

// Saving into a real export folder through the host's registry.
class FolderSave : public ::testing::Test {
 protected:
  FolderSave() {
    const ExportFolderRef ref = folders.registerFolder(folder.path().string());
    destination = {"desktop", ref.token, "Exports"};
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

TEST(SaveOutputs, RefusesNothingOrAMissingOutput) {
  const SaveDestination download;
  EXPECT_EQ(failureOf([&] { saveOutputs({}, download, "keep-both", {}); }),
            "Export at least one file before saving.");
  SaveEntry missing{"b.mp4", "b.mov", nullptr, ""};
  EXPECT_EQ(failureOf([&] { saveOutputs({entry("a.mp4", "x"), missing}, download, "keep-both", {}); }),
            "No downloadable output for b.mov. Export it first.");
}

TEST(SaveOutputs, DownloadsOneFileAsItIsAndSeveralAsOneZip) {
  const SaveDestination download;
  const SaveEntry one = entry("clip-corvelo.mp4", "movie");
  SaveOutcome single = saveOutputs({one}, download, "keep-both", {});
  EXPECT_EQ(single.report, "Download started: clip-corvelo.mp4");
  ASSERT_TRUE(single.download);
  EXPECT_EQ(single.download->bytes, one.bytes);  // the held bytes, not a copy
  EXPECT_EQ(single.download->name, "clip-corvelo.mp4");
  EXPECT_EQ(single.download->mediaType, "video/mp4");

  SaveOutcome three = saveOutputs({entry("a.mp4", "AAAA"), entry("b.mp4", "BB"), entry("\u00e9.mp4", "C")},
                                  download, "skip", {});
  EXPECT_EQ(three.report, "Download started: corvelo-exports.zip (3 files)");
  ASSERT_TRUE(three.download);
  EXPECT_EQ(three.download->name, "corvelo-exports.zip");
  EXPECT_EQ(three.download->mediaType, "application/zip");
  TestFolder unpacked;
  {
    std::ofstream(unpacked / "out.zip", std::ios::binary)
        .write(reinterpret_cast<const char*>(three.download->bytes->data()),
               static_cast<std::streamsize>(three.download->bytes->size()));
  }
  ASSERT_EQ(std::system(("cd '" + unpacked.path().string() + "' && python3 -c \"import zipfile;z=zipfile.ZipFile('out.zip');"
                         "assert [i.compress_type for i in z.infolist()]==[0,0,0];z.extractall('x')\"")
                            .c_str()),
            0);
  EXPECT_EQ(readText(unpacked / "x/a.mp4"), "AAAA");
  EXPECT_EQ(readText(unpacked / "x/b.mp4"), "BB");
  EXPECT_EQ(readText(unpacked / "x/\u00e9.mp4"), "C");
}

TEST_F(FolderSave, SkipAndKeepBothReportWhatWasWritten) {
  folder.write("b.mp4", "old");
  EXPECT_EQ(save({entry("a.mp4", "new a"), entry("b.mp4", "new b")}, "skip"), "Saved 1 file to Exports \u00b7 1 skipped. a.mp4");
  EXPECT_EQ(readText(folder / "b.mp4"), "old");
  EXPECT_EQ(save({entry("a.mp4", "2"), entry("b.mp4", "2")}, "keep-both"),
            "Saved 2 files to Exports. a (2).mp4, b (2).mp4");
  EXPECT_EQ(save({entry("a.mp4", "3")}, "skip"), "Saved 0 files to Exports \u00b7 1 skipped.");
}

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
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(failure, "Saved 1 file(s): b.mp4; 1 skipped before saving stopped. File too large (os error 27)");
  EXPECT_TRUE(fs::exists(folder / "b.mp4"));
  EXPECT_FALSE(fs::exists(folder / "c.mp4"));
}

}  // namespace
}  // namespace corvelo
