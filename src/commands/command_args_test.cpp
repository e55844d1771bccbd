/*
 * Pins the exact sentences of requireString and requireBytes, since the interface shows them as
 * they are. Each table pairs arguments with the full text expected, and one valid call after each
 * table shows that good input comes through unchanged.
 */
#include "src/commands/command_args.hpp"

#include <gtest/gtest.h>

namespace corvelo {
namespace {

// Only an ArgumentError becomes text; another exception leaves the helper and fails the test. An
// action that does not throw gives "no failure", which matches none of the expected sentences, so
// a missing check shows up as a mismatch.
template <class Fn>
std::string argsFailureOf(Fn&& action) {
  try {
    action();
  } catch (const ArgumentError& failure) {
    return failure.what();
  }
  return "no failure";
}

TEST(CommandArgs, DescribesMissingAndMistypedArguments) {
  using nlohmann::json;
  // The empty object and the null token are separate cases on purpose: the first is a missing key,
  // the second a present value of the wrong type.
  const std::pair<json, std::string> stringCases[] = {
      {json::object(), "command read_source_file missing required key token"},
      {json{{"token", 5}}, "invalid args `token` for command `read_source_file`: invalid type: integer `5`, expected a string"},
      {json{{"token", nullptr}}, "invalid args `token` for command `read_source_file`: invalid type: null, expected a string"},
      {json{{"token", true}}, "invalid args `token` for command `read_source_file`: invalid type: boolean `true`, expected a string"},
      {json{{"token", json::array()}}, "invalid args `token` for command `read_source_file`: invalid type: sequence, expected a string"},
  };
  for (const auto& [args, text] : stringCases) {
    EXPECT_EQ(argsFailureOf([&] { requireString(args, "read_source_file", "token"); }), text);
  }
  EXPECT_EQ(requireString(json{{"token", "abc"}}, "read_source_file", "token"), "abc");

  // In the first row 0 and 255 are accepted before 256 is named, which fixes the upper bound.
  const std::pair<json, std::string> byteCases[] = {
      {json{{"bytes", {0, 255, 256}}}, "invalid args `bytes` for command `write_export_file`: invalid value: integer `256`, expected u8"},
      {json{{"bytes", {-1}}}, "invalid args `bytes` for command `write_export_file`: invalid value: integer `-1`, expected u8"},
      {json{{"bytes", {1.5}}}, "invalid args `bytes` for command `write_export_file`: invalid type: floating point `1.5`, expected u8"},
      {json{{"bytes", "AAAA"}}, "invalid args `bytes` for command `write_export_file`: invalid type: string \"AAAA\", expected a sequence"},
  };
  for (const auto& [args, text] : byteCases) {
    EXPECT_EQ(argsFailureOf([&] { requireBytes(args, "write_export_file", "bytes"); }), text);
  }
  EXPECT_EQ(requireBytes(json{{"bytes", {0, 128, 255}}}, "write_export_file", "bytes"),
            (std::vector<std::uint8_t>{0, 128, 255}));
}

}  // namespace
}  // namespace corvelo
