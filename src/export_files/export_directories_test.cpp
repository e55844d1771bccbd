/*
 * Tests the export name rules, and the writes into a registered folder against a real directory.
 * The name tests are tables of input and expected answer. The folder tests share a fixture that
 * registers a folder and keeps its token for the writes, then compare the name returned with what
 * is on the disk. The two tests with a file size limit break a write half way, once with an error
 * and once by killing a child process.
 */
#include "src/export_files/export_directories.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "src/export_files/export_name.hpp"
#include "engine/test_folder.hpp"
#include "engine/test_failure.hpp"

namespace corvelo {
namespace {

using corvelo::test::readText;
using corvelo::test::TestFolder;
namespace fs = std::filesystem;

// Borrows the string's storage without copying, so the string must outlive the span.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

using test::failureOf;

// Sorted because directory order is unspecified. Hidden names are listed too, so a left-over
// partial file shows up.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The sizes sit on the limit: 236 bytes plus 4 for ".png" make 240 and pass, 241 fail. CONSOLE and
// COM10 pass because the whole text before the first dot must match a device name, not just its
// start.
TEST(ExportName, AcceptsAndRefusesNamesByTheRules) {
  const std::pair<std::string, bool> cases[] = {
      {std::string(240, 'a'), true},
      {std::string(241, 'a'), false},
      {std::string(236, 'a') + ".png", true},
      {"", false},
      {".hidden", false},
      {"name.", false},
      {"name ", false},
      {"a:b.png", false},
      {"a/b.png", false},
      {"a\\b.png", false},
      {"what?.png", false},
      {"tab\there.png", false},
      {"c1\xC2\x85.png", false},  // U+0085, a C1 control
      {"CON.txt", false},
      {"con", false},
      {"lpt1.jpg", false},
      {"Com0.tar.gz", false},
      {"CONSOLE.txt", true},
      {"COM10.png", true},
      {"clip (2).mp4", true},
      {"Sommer – Ärger.webm", true},
  };
  for (const auto& [name, valid] : cases) EXPECT_EQ(isValidExportName(name), valid) << name;
}

// 250 + 4 bytes give the 254 in the first sentence. A valid name has no problem to report, which
// value_or turns into the empty text of the last row.
TEST(ExportName, SaysWhatIsWrongAndWhatIsAllowed) {
  const std::string rule = "; use up to 240 bytes without control characters or any of < > : \" \\ | ? *.";
  const std::pair<std::string, std::string> cases[] = {
      {std::string(250, 'a') + ".png", "The output name is 254 bytes long" + rule},
      {"a\nb.png", "The output name holds a line break" + rule},
      {"a\tb.png", "The output name holds a control character" + rule},
      {"a?b.png", "The output name holds the character ?" + rule},
      {".png", "The output name starts with a dot; start it with another character."},
      {"clip.", "The output name ends with a dot; end it with the format's extension, such as .png or .mp4."},
      {"CON.png", "The output name CON is a reserved device name; choose another name, such as CON-1.png."},
      {"clip.png", ""},
  };
  for (const auto& [name, sentence] : cases) EXPECT_EQ(exportNameProblem(name).value_or(""), sentence) << name;
}

TEST(ExportName, NumbersAlternativesBeforeTheLastExtension) {
  const std::tuple<std::string, int, std::string> cases[] = {
      {"clip.mp4", 1, "clip.mp4"},
      {"clip.mp4", 2, "clip (2).mp4"},
      {"a.b.png", 2, "a.b (2).png"},
      {"report", 9999, "report (9999)"},
  };
  for (const auto& [name, attempt, expected] : cases) {
    EXPECT_EQ(numberedExportName(name, attempt), expected);
  }
}

class ExportFolder : public ::testing::Test {
 protected:
  ExportFolder() : ref(folders.registerFolder(folder.path().string())) {}
  std::optional<std::string> write(const std::string& name, const std::string& content,
                                   const std::string& conflict = "keep-both") {
    return folders.write(ref.token, name, bytesOf(content), conflict);
  }
  TestFolder folder;
  ExportDirectories folders;
  // Initialised from folder and folders. Members are built in declaration order, so this one must
  // stay after both.
  ExportFolderRef ref;
};

TEST_F(ExportFolder, KeepsBothByNumberingAndSkipsWithoutTouching) {
  EXPECT_EQ(ref.label, folder.path().string());
  EXPECT_EQ(write("clip.mp4", "1"), "clip.mp4");
  EXPECT_EQ(write("clip.mp4", "2"), "clip (2).mp4");
  EXPECT_EQ(write("clip.mp4", "3"), "clip (3).mp4");
  EXPECT_EQ(write("clip.mp4", "4", "skip"), std::nullopt);
  EXPECT_EQ(readText(folder / "clip.mp4"), "1");
  EXPECT_EQ(write("report", "r"), "report");
  EXPECT_EQ(write("report", "r"), "report (2)");
}

// A link and a directory both count as taken names, so attempts 1 and 2 meet EEXIST and the write
// lands on 3. The text read back from outside shows that the link was not written through.
TEST_F(ExportFolder, NeverFollowsOrReplacesWhatIsThere) {
  TestFolder elsewhere;
  const std::string outside = elsewhere.write("precious.txt", "keep");
  fs::create_symlink(outside, folder / "clip.mp4");
  fs::create_directory(folder / "clip (2).mp4");
  EXPECT_EQ(write("clip.mp4", "new"), "clip (3).mp4");
  EXPECT_EQ(readText(outside), "keep");
  EXPECT_EQ(write("clip.mp4", "new", "skip"), std::nullopt);
}

TEST_F(ExportFolder, ChecksInOrderTokenNamePolicySize) {
  const std::vector<std::uint8_t> over(kExportWriteLimit + 1);
  struct Case {
    std::string token, name, conflict;
    std::size_t size;
    std::string failure;
  };
  // The first row breaks three rules and the second two, so the message shows which check ran
  // first. No row reaches the write itself, hence the empty folder at the end.
  const Case cases[] = {
      {"stale", "bad:name", "overwrite", 1, "Choose an export folder first"},
      {ref.token, "bad:name", "overwrite", 1, "Invalid export filename"},
      {ref.token, "", "skip", 1, "Invalid export filename"},
      {ref.token, "ok.png", "overwrite", 1, "Invalid conflict policy"},
      {ref.token, "big.mp4", "skip", over.size(), "Folder saving currently supports files up to 150 MB"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failureOf([&] {
                folders.write(c.token, c.name, std::span(over.data(), c.size), c.conflict);
              }),
              c.failure);
  }
  EXPECT_TRUE(namesIn(folder.path()).empty());
}

// The size check refuses only what is above the limit, so exactly 157,286,400 bytes go through.
TEST_F(ExportFolder, WritesExactlyTheLimit) {
  const std::vector<std::uint8_t> exact(kExportWriteLimit, 7);
  EXPECT_EQ(folders.write(ref.token, "big.mp4", exact, "skip"), "big.mp4");
  EXPECT_EQ(fs::file_size(folder / "big.mp4"), kExportWriteLimit);
}

TEST_F(ExportFolder, AChoiceReplacesTheFolderBeforeAndCancelKeepsIt) {
  TestFolder second;
  ExportFolderRef secondRef = folders.registerFolder(second.path().string());
  EXPECT_EQ(failureOf([&] { write("a.png", "x"); }), "Choose an export folder first");
  EXPECT_EQ(folders.write(secondRef.token, "a.png", bytesOf("x"), "skip"), "a.png");
  EXPECT_TRUE(fs::exists(second / "a.png"));

  const std::string plainFile = folder.write("not-a-folder", "");
  // O_DIRECTORY makes the open fail with ENOTDIR on a plain file. The open comes before the map is
  // cleared, which is why the folder chosen earlier survives.
  EXPECT_EQ(failureOf([&] { folders.registerFolder(plainFile); }), "Not a directory (os error 20)");
  EXPECT_EQ(failureOf([&] { folders.registerFolder(folder / "missing"); }),
            "No such file or directory (os error 2)");
  // A failed choice leaves the registered folder usable.
  EXPECT_EQ(folders.write(secondRef.token, "b.png", bytesOf("x"), "skip"), "b.png");
}

TEST_F(ExportFolder, RunsOutOfNumbersAfterNineThousandNineHundredNinetyNine) {
  write("n.txt", "");
  for (int attempt = 2; attempt <= kExportNameMaxAttempts; ++attempt) {
    // Makes the names 2 to 9999 directly, since write would try all the lower numbers again for
    // each one.
    folder.write(numberedExportName("n.txt", attempt), "");
  }
  EXPECT_EQ(failureOf([&] { write("n.txt", "x"); }), "Too many files with this name");
}

TEST_F(ExportFolder, AWriteThatFailsPartWayLeavesNoFile) {
  // A file size limit stands in for a full disk: the write fails with EFBIG.
  auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  rlimit small = previous;
  // Only the soft limit drops. The hard limit stays, so the process may raise the soft one again
  // afterwards. Of the 10,000 bytes 4,096 fit, and the write after them fails with EFBIG.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string content(10000, 'x');
  const std::string failure = failureOf([&] { write("big.gif", content); });
  // Restored before the checks, because the limit and the signal action hold for the whole process
  // and would reach later tests.
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(failure, "File too large (os error 27)");
  EXPECT_TRUE(namesIn(folder.path()).empty());
}

TEST_F(ExportFolder, AWriteKilledPartWayLeavesNothingUnderTheName) {
  // The file size limit's signal, not ignored, ends the process mid-write:
  // nothing can clean up, so the name must never have held a partial file.
  const std::string content(100000, 'x');
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The limit and the signal action are set in the child only, so the parent can go on writing
  // without them. Reaching _exit(0) means that the write was not killed, and the WIFSIGNALED check
  // then fails the test.
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit small{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &small);
    write("clip.mp4", content);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  EXPECT_FALSE(fs::exists(folder / "clip.mp4"));
  // A complete write leaves only its file.
  EXPECT_EQ(write("clip.mp4", content), "clip.mp4");
  EXPECT_EQ(readText(folder / "clip.mp4"), content);
  // The killed child could not remove its partial file, so a hidden name may remain beside the
  // finished one.
  for (const std::string& name : namesIn(folder.path())) {
    EXPECT_TRUE(name == "clip.mp4" || name.starts_with(".corvelo-")) << name;
  }
}

}  // namespace
}  // namespace corvelo
