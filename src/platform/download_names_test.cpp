// Names of downloads saved from the window: safe names, numbering that
// never lands on an existing file, and the folder they go to.
#include "src/platform/download_names.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "src/export_files/export_name.hpp"
#include "engine/test_folder.hpp"

namespace corvelo {
namespace {

using corvelo::test::TestFolder;

TEST(DownloadNames, SafeNames) {
  struct Case {
    std::string suggested;
    std::string expected;
  };
  // Longer than the limit of 240 bytes. With ".mp4" behind it, 236 letters and the 4 bytes of the
  // extension remain.
  const std::string longStem(300, 'a');
  // Characters are replaced before the ends are trimmed. "../../etc/passwd" first becomes
  // ".._.._etc_passwd" and then loses its leading dots, which leaves "_.._etc_passwd". For the
  // same reason "///" gives "___", while "..." is trimmed to nothing and falls back to "download".
  const Case cases[] = {
      {"clip-corvelo.mp4", "clip-corvelo.mp4"},
      {"corvelo-exports.zip", "corvelo-exports.zip"},
      {"caf\u00e9 \u00e9t\u00e9.webm", "caf\u00e9 \u00e9t\u00e9.webm"},
      {"README", "README"},                        // no extension stays as it is
      {"a:b?c.png", "a_b_c.png"},                  // reserved characters
      {"../../etc/passwd", "_.._etc_passwd"},      // never a path
      {"dir\\name.txt", "dir_name.txt"},
      {".hidden", "hidden"},                       // no hidden files
      {"name. ", "name"},                          // no trailing dot or space
      {"tab\there.mp3", "tab_here.mp3"},           // control characters
      {"c1\u0085.gif", "c1_.gif"},                 // C1 control
      {"CON.txt", "_CON.txt"},                     // device names
      {"lpt1", "_lpt1"},
      {"COM\u00b9.wav", "_COM\u00b9.wav"},
      {"", "download"},
      {"...", "download"},
      {"///", "___"},
      {std::string("bad\xff\xfe.ogg"), "bad\ufffd\ufffd.ogg"},  // invalid UTF-8 made valid
      {longStem + ".mp4", std::string(236, 'a') + ".mp4"},         // cut, extension kept
      {longStem, std::string(240, 'a')},                          // cut, no extension
  };
  for (const Case& c : cases) {
    const std::string name = safeDownloadName(c.suggested);
    EXPECT_EQ(name, c.expected) << "suggested: " << c.suggested;
    // Checked for each case, so an expected name in the table cannot itself break the export name
    // rules.
    EXPECT_TRUE(isValidExportName(name)) << name;
  }
}

TEST(DownloadNames, LongNamesAreCutOnACharacterBoundary) {
  std::string stem;
  for (int i = 0; i < 150; ++i) stem += "\u00e9";  // 300 bytes
  const std::string name = safeDownloadName(stem + ".png");
  EXPECT_LE(name.size(), kExportNameMaxBytes);
  EXPECT_TRUE(name.ends_with(".png"));
  EXPECT_TRUE(isValidExportName(name)) << name;  // valid UTF-8 throughout
  // ".png" takes 4 of the 240 bytes; the other 236 hold 118 whole two-byte characters.
  EXPECT_EQ(name.size(), 236u + 4u);
}

TEST(DownloadNames, NumberingSkipsTakenNames) {
  struct Case {
    std::string name;
    std::set<std::string> taken;
    std::optional<std::string> expected;
  };
  // A taken "clip (2).mp4" does not matter while the plain name is free. Only the last dot starts
  // the extension, so the number in "archive.tar (2).gz" stands before ".gz".
  const Case cases[] = {
      {"clip.mp4", {}, "clip.mp4"},
      {"clip.mp4", {"clip.mp4"}, "clip (2).mp4"},
      {"clip.mp4", {"clip.mp4", "clip (2).mp4", "clip (3).mp4"}, "clip (4).mp4"},
      {"clip.mp4", {"clip (2).mp4"}, "clip.mp4"},
      {"README", {"README"}, "README (2)"},
      {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar (2).gz"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(freeDownloadName(c.name, [&](const std::string& n) { return c.taken.contains(n); }), c.expected)
        << c.name;
  }
  int asked = 0;
  // The comma expression counts the call and then answers "taken", so the search has to run to its
  // end.
  EXPECT_EQ(freeDownloadName("x.png", [&](const std::string&) { return ++asked, true; }), std::nullopt);
  // One question for each attempt, the plain name included.
  EXPECT_EQ(asked, kExportNameMaxAttempts);
}

TEST(DownloadNames, PathsInAFolderNeverLandOnAnExistingFile) {
  TestFolder folder;
  const std::string where = folder.path().string();
  // Asking for a path creates nothing, so the files that make the name taken are written
  // afterwards.
  EXPECT_EQ(downloadPathFor("a.mp4", where), folder / "a.mp4");
  folder.write("a.mp4", "old");
  folder.write("a (2).mp4", "old");
  EXPECT_EQ(downloadPathFor("a.mp4", where), folder / "a (3).mp4");
  // A dangling link is taken too: saving through it would create its target.
  ASSERT_EQ(::symlink((folder / "elsewhere").c_str(), (folder / "b.wav").c_str()), 0);
  EXPECT_EQ(downloadPathFor("b.wav", where), folder / "b (2).wav");
  std::filesystem::create_directory(folder / "c");
  // A directory takes a name just as a file does, and without an extension the number goes at the
  // end.
  EXPECT_EQ(downloadPathFor("c", where), folder / "c (2)");
  // The slash and the colon become "_" and the leading dots go, so the result stays inside the
  // folder.
  EXPECT_EQ(downloadPathFor("../c:d.txt", where), folder / "_c_d.txt");
}

// Calls the function that takes both folders as arguments, so the result does not depend on the
// settings of the account running the test.
TEST(DownloadNames, TheFolderIsTheDownloadFolderWhenItExistsElseHome) {
  TestFolder home;
  std::filesystem::create_directory(home / "Downloads");
  const std::string downloads = home / "Downloads";
  const std::string missing = home / "Missing";
  // A path that exists but is a plain file must also lead to the home folder.
  const std::string file = home.write("file", "");
  struct Case {
    // Without a value the test passes a null pointer, which stands for a download folder that is
    // not set.
    std::optional<std::string> configured;
    std::string expected;
  };
  const Case cases[] = {
      {downloads, downloads},
      {std::nullopt, home.path().string()},
      {missing, home.path().string()},
      {file, home.path().string()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chooseDownloadFolder(c.configured ? c.configured->c_str() : nullptr, home.path().c_str()), c.expected)
        << c.configured.value_or("(none)");
  }
}

}  // namespace
}  // namespace corvelo
