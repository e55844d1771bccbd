/*
 * Drives DesktopFileManager down its xdg-open path with real child processes. The fixture points
 * the session bus at a socket path that does not exist, so the D-Bus step fails and the folder
 * opener runs. Each test then sets PATH to one temporary folder, which decides whether an xdg-open
 * is found and what it does. The environment belongs to the whole process, so it is saved before
 * each test and put back after.
 */
#include "src/platform/file_manager.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "engine/failure.hpp"
#include "engine/test_folder.hpp"

namespace corvelo {
namespace {

using corvelo::test::readText;
using corvelo::test::TestFolder;

// Runs with no session bus and a PATH of our choosing, restoring both after.
class DesktopWithoutFileManager : public ::testing::Test {
 protected:
  void SetUp() override {
    savedPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // The optional keeps "not set" apart from "set to an empty text", so TearDown can unset the
    // variable again.
    savedBus_ = bus ? std::optional<std::string>(bus) : std::nullopt;
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvelo-test-bus", 1);
  }
  void TearDown() override {
    setenv("PATH", savedPath_.c_str(), 1);
    if (savedBus_) setenv("DBUS_SESSION_BUS_ADDRESS", savedBus_->c_str(), 1);
    else unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  std::string savedPath_;
  std::optional<std::string> savedBus_;
};

TEST_F(DesktopWithoutFileManager, OpensTheFolderWithItsNameAsOneArgument) {
  TestFolder tools;
  TestFolder media;
  // Quotes, spaces and an ampersand would split or change the argument if a shell ever read it.
  std::filesystem::create_directory(media / "Holiday \"clips\" & more");
  const std::string clip = media.write("Holiday \"clips\" & more/a b.mov", "x");
  // A stand-in opener records its arguments, one per line.
  const std::string opener = tools.write("xdg-open",
      "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + (tools / "args.tmp") + "\"\n"
      "/bin/mv \"" + (tools / "args.tmp") + "\" \"" + (tools / "args") + "\"\n");
  chmod(opener.c_str(), 0755);
  // PATH now holds only the tools folder, which is why the script calls /bin/mv by its full path.
  // Its rename makes args appear with the text already complete, so the wait below cannot see half
  // a record.
  setenv("PATH", tools.path().c_str(), 1);

  DesktopFileManager().showItem(clip);
  // The opener runs on its own; wait for its record, at most 10 s.
  for (int i = 0; i < 200 && !std::filesystem::exists(tools / "args"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The leading 1 is the argument count; the folder follows as one line, without the clip's name.
  EXPECT_EQ(readText(tools / "args"), "1\n" + (media / "Holiday \"clips\" & more") + "\n");
}

TEST_F(DesktopWithoutFileManager, ReportsTheSystemTextWhenNothingCanBeStarted) {
  TestFolder empty;
  // With an empty folder as the whole PATH the spawn itself fails, so the error number's text is
  // expected and not an opener's words.
  setenv("PATH", empty.path().c_str(), 1);
  try {
    DesktopFileManager().showItem(empty / "x.mov");
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "No such file or directory (os error 2)");
  }
}

// The opener starts but cannot open the folder: its own words are the answer.
TEST_F(DesktopWithoutFileManager, ReportsWhyTheOpenerFailed) {
  TestFolder tools;
  struct Case {
    std::string script;
    std::string sentence;
  };
  // The first script writes a line without a full stop and the expected sentence gains one; the
  // second writes nothing, so its exit status is named.
  const Case cases[] = {
      {"echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3",
       "xdg-open: no method available for opening '" + tools.path().string() + "'."},
      {"exit 4", "The folder could not be opened (xdg-open exited with status 4)."},
  };
  for (const Case& c : cases) {
    const std::string opener = tools.write("xdg-open", "#!/bin/sh\n" + c.script + "\n");
    chmod(opener.c_str(), 0755);
    setenv("PATH", tools.path().c_str(), 1);
    try {
      DesktopFileManager().showItem(tools / "x.mov");
      // Unlike FAIL, this does not return from the test, so the remaining case still runs.
      ADD_FAILURE() << "no failure for " << c.script;
    } catch (const Failure& failure) {
      EXPECT_EQ(std::string(failure.what()), c.sentence);
    }
  }
}

}  // namespace
}  // namespace corvelo
