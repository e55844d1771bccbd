/*
 * Runs iconSizesOf over accepted and refused lists in one table, where an empty expected list
 * stands for a refusal. That marker is free to use because an accepted call returns at least one
 * size.
 */
#include "engine/settings/icon_sizes.hpp"

#include <gtest/gtest.h>

#include "engine/failure.hpp"

namespace corvelo {
namespace {

TEST(IconSizes, SortedWithoutDuplicatesOrRefused) {
  struct Case {
    std::optional<std::vector<double>> chosen;
    std::vector<int> sizes;  // empty: refused
  };
  const Case cases[] = {
      {std::nullopt, {16, 32, 48, 256}},
      {std::vector<double>{256, 16, 16}, {16, 256}},
      {std::vector<double>{128, 64, 24}, {24, 64, 128}},
      {std::vector<double>{}, {}},
      {std::vector<double>{16, 20}, {}},
      {std::vector<double>{512}, {}},
      {std::vector<double>{16.5}, {}},
  };
  for (const Case& c : cases) {
    OutputSettings settings;
    settings.iconSizes = c.chosen;
    if (!c.sizes.empty()) {
      EXPECT_EQ(iconSizesOf(settings), c.sizes);
      continue;
    }
    try {
      iconSizesOf(settings);
      // Reached only if nothing was thrown; it records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << "accepted " << testing::PrintToString(c.chosen);
    } catch (const Failure& failure) {
      EXPECT_STREQ(failure.what(), "Choose icon sizes from 16–256 pixels.");
    }
  }
}

}  // namespace
}  // namespace corvelo
