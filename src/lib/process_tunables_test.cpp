#include "src/lib/process_tunables.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace corvelo {
namespace {

TEST(ProcessTunables, AddsLargePagesOnceAndKeepsTheUsersOwn) {
  EXPECT_EQ(tunablesWithHugePages(std::nullopt), "glibc.malloc.hugetlb=1");
  EXPECT_EQ(tunablesWithHugePages(std::string()), "glibc.malloc.hugetlb=1");
  EXPECT_EQ(tunablesWithHugePages(std::string("glibc.malloc.arena_max=2")),
            "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1");
  EXPECT_EQ(tunablesWithHugePages(std::string("glibc.malloc.hugetlb=0")), "glibc.malloc.hugetlb=0");
}

// The program puts back exactly what the launcher found: unset, empty or a
// text of the user's, and leaves no marker behind.
TEST(ProcessTunables, TheProgramPutsTheEnvironmentBack) {
  for (const std::optional<std::string>& before :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("glibc.mem.tagging=0")}) {
    setenv(kTunablesBeforeVariable, tunablesMarker(before).c_str(), 1);
    setenv("GLIBC_TUNABLES", tunablesWithHugePages(before).c_str(), 1);
    restoreLaunchEnvironment();
    const char* now = std::getenv("GLIBC_TUNABLES");
    EXPECT_EQ(now ? std::optional<std::string>(now) : std::nullopt, before);
    EXPECT_EQ(std::getenv(kTunablesBeforeVariable), nullptr);
  }
  // Started directly, nothing changes.
  setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1", 1);
  restoreLaunchEnvironment();
  EXPECT_STREQ(std::getenv("GLIBC_TUNABLES"), "glibc.malloc.hugetlb=1");
  unsetenv("GLIBC_TUNABLES");
}

}  // namespace
}  // namespace corvelo
