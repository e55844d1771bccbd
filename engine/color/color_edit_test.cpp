/*
 * Tests the colour edit record, mostly by running JSON through colorEditFromJson and
 * checkColorEdit together. They pin down the defaults, which of several faults is reported, and
 * what is left for the pixel pass to refuse. The last test covers the way back to JSON.
 */
#include "engine/color/color_edit.hpp"

#include <gtest/gtest.h>

#include "engine/failure.hpp"

namespace corvelo {
namespace {

using nlohmann::json;

// Turns a refusal into its message and acceptance into empty text, so one table can hold both
// kinds of row. Only Failure is caught; another exception fails the test.
std::string failureOf(const json& record) {
  try {
    checkColorEdit(colorEditFromJson(record));
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "";
}

TEST(ColorEditRecord, AbsentFieldsTakeTheirDefaults) {
  // The null tolerance must read as absent and become 8, not be refused as a non-number; the
  // mixed-case source covers digits of either case.
  const std::optional<ColorMatch> match = checkColorEdit(colorEditFromJson(json{{"mode", "transparent"},
                                                                                {"source", "#FFffFF"},
                                                                                {"tolerance", nullptr}}));
  ASSERT_TRUE(match);
  EXPECT_EQ(match->mode, ColorEditMode::transparent);
  EXPECT_EQ(match->source, (Rgb{255, 255, 255}));
  EXPECT_EQ(match->replacement, (Rgb{0, 0, 0}));
  EXPECT_DOUBLE_EQ(match->radius, 0.08 * 441.673);
  EXPECT_EQ(match->edgeWidth, 0);
}

TEST(ColorEditRecord, ModeNoneOrAbsentIsNoEditWhateverElseItHolds) {
  // The source and the tolerance would each be refused under another mode, so returning without a
  // throw shows that the mode is tested first.
  EXPECT_FALSE(checkColorEdit(colorEditFromJson(json{{"mode", "none"}, {"source", "nope"}, {"tolerance", 900}})));
  EXPECT_FALSE(checkColorEdit(colorEditFromJson(json{{"source", "nope"}})));
  // An array reads as an empty record, which has no mode and so no edit.
  EXPECT_FALSE(checkColorEdit(colorEditFromJson(json::array())));
}

TEST(ColorEditRecord, RefusesBadColoursBeforeBadRanges) {
  const std::string colour = "Choose a valid six-digit color.";
  const std::string range = "Color tolerance and feather must be 0–100%.";
  const struct {
    json record;
    std::string message;
  } cases[] = {
      {{{"mode", "replace"}}, colour},  // source is required
      {{{"mode", "replace"}, {"source", "#fff"}}, colour},
      {{{"mode", "replace"}, {"source", "#ffffffff"}}, colour},
      {{{"mode", "replace"}, {"source", 16777215}}, colour},
      {{{"mode", "transparent"}, {"source", "#ffffff"}, {"replacement", "black"}}, colour},
      {{{"mode", "transparent"}, {"source", "x"}, {"tolerance", 101}}, colour},
      {{{"mode", "transparent"}, {"source", "#ffffff"}, {"tolerance", 100.01}}, range},
      {{{"mode", "transparent"}, {"source", "#ffffff"}, {"tolerance", -0.5}}, range},
      {{{"mode", "transparent"}, {"source", "#ffffff"}, {"feather", 101}}, range},
      {{{"mode", "transparent"}, {"source", "#ffffff"}, {"feather", "5"}}, range},
      {{{"mode", "blur"}, {"source", "#ffffff"}, {"tolerance", 100}, {"feather", 0}}, ""},  // refused by the pass
      {{{"mode", "replace"}, {"source", "#000000"}, {"tolerance", 0}, {"feather", 100}}, ""},
  };
  // The row with source "x" and tolerance 101 has both faults and must report the colour. Rows
  // with 0 and 100 show that both ends of the range are accepted.
  for (const auto& c : cases) EXPECT_EQ(failureOf(c.record), c.message) << c.record.dump();
}

TEST(ColorEditRecord, UnknownModesAreKeptForThePassToRefuse) {
  // "Replace" shows that case matters; 3 and true arrive as the texts "3" and "true", which name
  // no mode.
  for (const json& mode : {json("blur"), json("Replace"), json(3), json(true)}) {
    const auto match = checkColorEdit(colorEditFromJson(json{{"mode", mode}, {"source", "#ffffff"}}));
    ASSERT_TRUE(match) << mode;
    EXPECT_EQ(match->mode, ColorEditMode::unsupported) << mode;
  }
}

TEST(ColorEditRecord, WritesOnlyThePresentFields) {
  // Tolerance is the absent field: it must not appear in the JSON as null or as its default.
  const ColorEdit edit{"replace", "#ffffff", "#00ff00", std::nullopt, 12.5};
  const json record = colorEditToJson(edit);
  EXPECT_EQ(record, (json{{"mode", "replace"}, {"source", "#ffffff"}, {"replacement", "#00ff00"}, {"feather", 12.5}}));
  EXPECT_EQ(colorEditFromJson(record), edit);
}

}  // namespace
}  // namespace corvelo
