/*
 * Checks the request rules from typed text to plan, and from plan to log sentence. Tables of
 * requests pin the order of the rules and the limits on captions, very long inputs exercise the
 * patterns and the number parsing, and the last test compares whole sentences. Everything goes
 * through the public functions, so a changed pattern shows up as a different kind, patch or
 * target.
 */
#include "assistant/interpret_request.hpp"

#include <gtest/gtest.h>

namespace corvelo {
namespace {

using nlohmann::json;

TEST(InterpretRequest, RulesInOrderFirstMatchWins) {
  // An omitted target is written {} and means no limit was found, which is different from a target
  // of 0.
  struct Case {
    const char* text;
    PlanKind kind;
    json patch;
    std::optional<double> target;
  };
  // Several rows depend on rule order or on a missing piece. "turn these photos into webp" is
  // premium because the generative search runs before the format search. "under 99999999 GB" stays
  // unknown since only mb and kb are units, and "250 1200 800" has numbers but no unit or limit
  // word.
  const Case cases[] = {
      {"Can you please optimize these images for under 250 KB each?", PlanKind::settings, json::object(), 250000},
      {"export as jpeg at 800 px wide", PlanKind::settings, {{"format", "jpg"}, {"resizeMode", "width"}, {"width", 800}}, {}},
      {"800px wide, original size", PlanKind::unknown, json::object(), {}},
      {"under 1.5 MB as PNG without resizing", PlanKind::settings, {{"format", "png"}, {"resizeMode", "original"}}, 1500000},
      {"max 0.5kb", PlanKind::settings, json::object(), 500},
      {"≤ 20 kb webp", PlanKind::settings, {{"format", "webp"}}, 20000},
      {"enhance lighting", PlanKind::enhance, json::object(), {}},
      {"Please brighten my photos!", PlanKind::enhance, json::object(), {}},
      {"enhance the colors", PlanKind::premium, json::object(), {}},
      {"remove the white background.", PlanKind::cutout, json::object(), {}},
      {"Could you erase the solid-color background?", PlanKind::cutout, json::object(), {}},
      {"remove the background clutter", PlanKind::premium, json::object(), {}},
      {"turn these photos into webp", PlanKind::premium, json::object(), {}},
      {"make the sky look like a sunset", PlanKind::premium, json::object(), {}},
      {"hello there", PlanKind::unknown, json::object(), {}},
      {"\U0001F600\U0001F389\U0001F4F8", PlanKind::unknown, json::object(), {}},
      {"250 1200 800", PlanKind::unknown, json::object(), {}},
      {"\u0441\u0434\u0435\u043b\u0430\u0439 under 250 KB \u5199\u771f webp", PlanKind::settings, {{"format", "webp"}}, 250000},
      {"under 99999999 GB", PlanKind::unknown, json::object(), {}},
      {"under 0 KB", PlanKind::settings, json::object(), 0},
      {"0 px wide", PlanKind::settings, {{"resizeMode", "width"}, {"width", 0}}, {}},
      {"", PlanKind::unknown, json::object(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const RequestPlan plan = interpretRequest(c.text);
    // Comparing names instead of enum values makes a failure readable. The std::string on one side
    // forces a comparison of the characters, not of two pointers.
    EXPECT_EQ(planKindName(plan.kind), std::string(planKindName(c.kind)));
    // The JSON library compares numbers by value, so the expected integer 800 equals the stored
    // double. An expected empty patch has to be json::object(), because a null value would not
    // equal an empty object.
    EXPECT_EQ(plan.patch, c.patch);
    EXPECT_EQ(plan.target, c.target);
  }
}

TEST(InterpretRequest, MemeCaptionsFollowTheCaptionRules) {
  // The prefix ends in a line break, which the pattern swallows after the colon, so the first
  // caption starts with the text each row appends.
  const std::string ask = "make this an animated GIF meme with the text:\n";
  struct Case {
    std::string text;
    std::optional<std::vector<std::string>> captions;
  };
  // The rows also cover Windows line ends, a blank line between captions and a curly apostrophe in
  // the request itself. Lengths 180 and 181 sit on either side of the limit.
  const Case cases[] = {
      {ask + "WHEN THE CODE WORKS\nfirst try (all caps)", std::vector<std::string>{"WHEN THE CODE WORKS", "FIRST TRY"}},
      {ask + "WHEN THE CODE WORKS\r\n\"first try\" (ALL CAPS)", std::vector<std::string>{"WHEN THE CODE WORKS", "FIRST TRY"}},
      {ask + "\u201cquoted\u201d\n\n  spaced  ", std::vector<std::string>{"quoted", "spaced"}},
      {"Can you turn the video into a gif with captions that\u2019s says: hi", std::vector<std::string>{"hi"}},
      {ask + "a\nb\nc\nd\ne", std::nullopt},                       // five captions
      {ask + std::string(181, 'x'), std::nullopt},                  // too long
      {ask + std::string(180, 'x'), std::vector<std::string>{std::string(180, 'x')}},
      {ask + "bell\x07here", std::nullopt},                         // a control character
      {ask + "tab\there", std::vector<std::string>{"tab\there"}},  // tab is allowed
      {"make this a gif with the text:", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // An expected nullopt matches only a refusal, so a row cannot pass by returning an empty list.
    EXPECT_EQ(memeCaptionsOf(c.text), c.captions);
  }
  // The same text through interpretRequest shows that the captions end up in the plan.
  const RequestPlan plan = interpretRequest(ask + "top\nbottom");
  EXPECT_EQ(plan.kind, PlanKind::meme);
  EXPECT_EQ(plan.captions.size(), 2u);
}

TEST(InterpretRequest, LongAndHostileRequestsAnswerQuickly) {
  // Patterns with nested repetition would backtrack for ever on these with a
  // backtracking engine; they must simply not match.
  const std::string spaces(200000, ' ');
  // The run of spaces satisfies the \s+ after "make", then the x fits no continuation. No other
  // rule finds a keyword either.
  EXPECT_EQ(interpretRequest("make" + spaces + "x").kind, PlanKind::unknown);
  // Here the generative pattern does match, with its .* spanning all 200,000 letters.
  EXPECT_EQ(interpretRequest("turn " + std::string(200000, 'a') + " into").kind, PlanKind::premium);
  // Four hundred nines exceed the largest double, about 1.8e308, so the target becomes infinity
  // and the plan is still a settings plan.
  const RequestPlan huge = interpretRequest("under " + std::string(400, '9') + " kb");
  EXPECT_EQ(huge.kind, PlanKind::settings);
  // An infinite target has to take the early return in groupedNumber, since it cannot be cast to
  // an integer.
  EXPECT_FALSE(ruleMatchNote(huge).empty());
}

TEST(InterpretRequest, LogSentences) {
  RequestPlan settings = interpretRequest("under 250 kb as jpeg at 1200 px wide");
  // Parts appear in a fixed order of size, dimensions and format, although this request names the
  // format before the width. Byte counts are grouped with commas; pixel widths are not.
  EXPECT_EQ(ruleMatchNote(settings),
            "Built-in rules parsed the prompt on this device. Matched settings: under 250,000 bytes per image, "
            "resize to 1200 px wide, export as JPG. 0 API tokens.");
  // 1.5 kb is 1,500 bytes, and "same dimensions" takes the place of the width part.
  EXPECT_EQ(ruleMatchNote(interpretRequest("same dimensions under 1.5 kb")),
            "Built-in rules parsed the prompt on this device. Matched settings: under 1,500 bytes per image, "
            "keep original dimensions. 0 API tokens.");
  EXPECT_EQ(ruleMatchNote(interpretRequest("nothing")),
            "Built-in rules parsed the prompt on this device. No supported rule matched. 0 API tokens.");
  EXPECT_EQ(ruleMatchNote(interpretRequest("blur the faces")),
            "Built-in rules parsed the prompt on this device. Matched a generative edit. The prompt and image stay "
            "here until you confirm the upload.");
}

}  // namespace
}  // namespace corvelo
