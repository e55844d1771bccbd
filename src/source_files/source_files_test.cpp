/*
 * Checks the registry that keeps chosen paths behind tokens, from registering through reading,
 * revealing and releasing. Many of the tests use real files in a TestFolder, because the outcome
 * depends on what a path leads to when it is used: a folder, a link, a pipe or nothing yet.
 * Failures are compared by their text through failureOf(), so rewording a message breaks a test
 * here. The lock rule is tested on a bare GuardedRegistry, since SourceFiles has no public call
 * that runs a test's own callback under its lock.
 */
#include "src/source_files/source_files.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "engine/test_folder.hpp"
#include "src/platform/file_manager.hpp"

namespace corvelo {
namespace {

using corvelo::test::TestFolder;

class RecordingFileManager : public FileManager {
 public:
  void showItem(const std::string& path) override { shown.push_back(path); }
  std::vector<std::string> shown;
};

// Only a Failure is turned into text. Another exception type passes through and fails the test, so
// it cannot be mistaken for an expected refusal.
std::string failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "no failure";
}

TEST(LastPathComponent, NamesTheFileOrSkipsThePath) {
  // Trailing slashes and "." components are dropped before the name is taken. A byte that is not
  // valid UTF-8 comes back as U+FFFD, the three bytes EF BF BD.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"/home/ana/clip.mov", "clip.mov"},
      {"/home/ana/Holiday photos/", "Holiday photos"},
      {"/home/ana/./x.png/.", "x.png"},
      {"relative.wav", "relative.wav"},
      {"/", std::nullopt},
      {"/home/ana/..", std::nullopt},
      {"", std::nullopt},
      {"/tmp/bad\xff" "name.mp4", "bad\xEF\xBF\xBDname.mp4"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(lastPathComponent(path), name) << path;
}

TEST(SourceFiles, RegistersEveryChoiceUnderItsOwnToken) {
  TestFolder folder;
  const std::string clip = folder.write("clip.mov", "movie");
  SourceFiles files;
  auto refs = files.registerPaths({clip, "/", clip, folder / "later.wav"});
  ASSERT_EQ(refs.size(), 3u);  // the root has no name and is skipped
  // The pattern of a random (version 4) UUID: the third group starts with 4, the fourth with 8, 9,
  // a or b.
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  for (const auto& ref : refs) EXPECT_TRUE(std::regex_match(ref.token, uuid)) << ref.token;
  EXPECT_NE(refs[0].token, refs[1].token);
  EXPECT_EQ(refs[0].name, "clip.mov");
  EXPECT_EQ(refs[2].name, "later.wav");

  // Both tokens stand for the same path, so releasing the first must leave the second readable. A
  // repeated release does nothing.
  files.release(refs[0].token);
  EXPECT_EQ(failureOf([&] { files.read(refs[0].token); }), "Original location is unavailable");
  EXPECT_NO_THROW(files.release(refs[0].token));
  EXPECT_EQ(files.read(refs[1].token), Bytes({'m', 'o', 'v', 'i', 'e'}));
  // Registered but not yet there: the system's text, and the token stays.
  EXPECT_EQ(failureOf([&] { files.read(refs[2].token); }), "No such file or directory (os error 2)");
  // The path is opened at each read, so the token that failed above now finds the file.
  folder.write("later.wav", "ok");
  EXPECT_EQ(files.read(refs[2].token).size(), 2u);
}

TEST(SourceFiles, ReadsAtMostOneHundredMegabytes) {
  TestFolder folder;
  SourceFiles files;
  auto makeFile = [&](const std::string& name, off_t size) {
    const std::string path = folder / name;
    folder.write(name, "");
    // Extending with truncate() fills the file with zero bytes without writing them out here. The
    // limit is inclusive: 104,857,600 bytes pass and one more is refused.
    EXPECT_EQ(::truncate(path.c_str(), size), 0);
    return files.registerPaths({path})[0].token;
  };
  const std::string exact = makeFile("exact.bin", 104'857'600);
  const std::string over = makeFile("over.bin", 104'857'601);
  EXPECT_EQ(files.read(exact).size(), 104'857'600u);
  EXPECT_EQ(failureOf([&] { files.read(over); }), "Source file exceeds 100 MB");
}

TEST(SourceFiles, ReadsOnlyRegularFilesAndFollowsLinks) {
  TestFolder folder;
  const std::string target = folder.write("target.png", "png");
  std::filesystem::create_symlink(target, folder / "link.png");
  std::filesystem::create_directory(folder / "album");
  SourceFiles files;
  auto refs = files.registerPaths({folder / "album", folder / "link.png"});
  EXPECT_EQ(failureOf([&] { files.read(refs[0].token); }), "Choose a regular file");
  EXPECT_EQ(files.lookup(refs[0].token), folder / "album");  // still registered
  EXPECT_EQ(files.read(refs[1].token).size(), 3u);
}

TEST(SourceFiles, RefusesAPipeWithoutWaitingForAWriter) {
  // Opening a named pipe for reading waits for a writer unless told not to:
  // with no writer at all, a blocking read would never return.
  TestFolder folder;
  ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0600), 0);
  SourceFiles files;
  // /dev/zero is the opposite case to the pipe: it opens at once but never reaches an end, so it
  // must be refused by its type and not by its size.
  auto refs = files.registerPaths({folder / "pipe.png", "/dev/zero"});
  EXPECT_EQ(failureOf([&] { files.read(refs[0].token); }), "Choose a regular file");
  EXPECT_EQ(failureOf([&] { files.read(refs[1].token); }), "Choose a regular file");
}

TEST(SourceFiles, RevealsOnlyAnExistingRegularFile) {
  TestFolder folder;
  const std::string clip = folder.write("my clip.mov", "x");
  std::filesystem::create_symlink(clip, folder / "link.mov");
  SourceFiles files;
  RecordingFileManager manager;
  auto refs = files.registerPaths({clip, folder / "link.mov", folder / "gone.mov"});
  files.reveal(refs[0].token, manager);
  EXPECT_EQ(manager.shown, std::vector<std::string>{clip});
  // Index 1 is a link to an existing file, index 2 a missing one. Revealing refuses the link,
  // although reading follows links.
  for (int i : {1, 2}) {
    EXPECT_EQ(failureOf([&] { files.reveal(refs[i].token, manager); }),
              "The original file could not be found");
  }
  EXPECT_EQ(failureOf([&] { files.reveal("unknown", manager); }), "Original location is unavailable");
}

TEST(GuardedRegistry, OnlyAnAbnormalFailureUnderTheLockMakesItUnavailable) {
  GuardedRegistry<int> registry("Source files unavailable");
  EXPECT_THROW(registry.with([](int&) -> int { throw Failure("expected"); }), Failure);
  // The result 1 shows two things: the registry still works after a Failure, and its value started
  // at zero.
  EXPECT_EQ(registry.with([](int& value) { return ++value; }), 1);
  EXPECT_THROW(registry.with([](int&) -> int { throw std::bad_alloc(); }), std::bad_alloc);
  EXPECT_EQ(failureOf([&] { registry.with([](int& value) { return value; }); }),
            "Source files unavailable");
}

TEST(SourceFiles, DropsAreDiscardedOnlyWhenTheRegistryIsUnavailable) {
  SourceFiles files;
  auto dropped = files.registerDrop({"/a/one.mp4", "/", "/b/two.mp4"});
  ASSERT_TRUE(dropped);
  EXPECT_EQ(dropped->size(), 2u);
  auto empty = files.registerDrop({"/"});
  ASSERT_TRUE(empty);  // an empty list is still announced
  EXPECT_TRUE(empty->empty());
}

}  // namespace
}  // namespace corvelo
