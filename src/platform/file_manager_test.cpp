#include "src/platform/file_manager.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "engine/failure.hpp"
#include "src/lib/test_folder.hpp"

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
  std::filesystem::create_directory(media / "Holiday \"clips\" & more");
  const std::string clip = media.write("Holiday \"clips\" & more/a b.mov", "x");
  // A stand-in opener records its arguments, one per line.
  const std::string opener = tools.write("xdg-open",
      "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + (tools / "args.tmp") + "\"\n"
      "/bin/mv \"" + (tools / "args.tmp") + "\" \"" + (tools / "args") + "\"\n");
  chmod(opener.c_str(), 0755);
  setenv("PATH", tools.path().c_str(), 1);

  DesktopFileManager().showItem(clip);
  // The opener runs on its own; wait for its record, at most 10 s.
  for (int i = 0; i < 200 && !std::filesystem::exists(tools / "args"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(readText(tools / "args"), "1\n" + (media / "Holiday \"clips\" & more") + "\n");
}

TEST_F(DesktopWithoutFileManager, ReportsTheSystemTextWhenNothingCanBeStarted) {
  TestFolder empty;
  setenv("PATH", empty.path().c_str(), 1);
  try {
    DesktopFileManager().showItem(empty / "x.mov");
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "No such file or directory (os error 2)");
  }
}

}  // namespace
}  // namespace corvelo
