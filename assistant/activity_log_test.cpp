/*
 * Checks the log's bound, its numbering and what clearing resets, working on the public fields
 * directly.
 */
#include "assistant/activity_log.hpp"

#include <gtest/gtest.h>

namespace corvelo {
namespace {

TEST(ActivityLog, KeepsTheLastHundredWithCountingIds) {
  ActivityLog log;
  for (int i = 1; i <= 150; ++i) log.log(kPlaceOnDevice, "Download started: file " + std::to_string(i));
  // Of 150 entries the first 50 are dropped, so the front is id 51 while the back keeps its own
  // number.
  ASSERT_EQ(log.entries.size(), 100u);
  EXPECT_EQ(log.entries.front().id, 51);
  EXPECT_EQ(log.entries.back().id, 150);
  EXPECT_EQ(log.entries.back().detail, "Download started: file 150");
  EXPECT_EQ(log.entries.back().place, "On device");
  EXPECT_FALSE(log.entries.back().time.empty());
}

TEST(ActivityLog, ClearingEmptiesClosesAndRestartsIds) {
  ActivityLog log;
  log.open = true;
  log.log(kPlaceServer, "checked");
  log.log(kPlaceProvider, "answered");
  log.clear();
  EXPECT_TRUE(log.entries.empty());
  EXPECT_FALSE(log.open);
  // The list is empty here, so numbering starts over.
  log.log(kPlaceOnDevice, "again");
  EXPECT_EQ(log.entries.front().id, 1);
}

}  // namespace
}  // namespace corvelo
