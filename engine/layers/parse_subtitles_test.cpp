/*
 * Feeds whole subtitle texts to the parser and compares the cues, or the exact sentence of the
 * refusal. Tables hold the accepted and refused forms, and a separate test goes up to the limits
 * of length and count and one step beyond. The last test covers the step before parsing, in which
 * the bytes of a file become UTF-8 text.
 */
#include "engine/layers/parse_subtitles.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "engine/bytes.hpp"
#include "engine/failure.hpp"
#include "engine/layers/subtitle_text.hpp"

namespace corvelo {
namespace {

// The parser keeps its sentences to itself, so they are repeated here, and a change of wording
// must be made in both places.
const std::string kStyles = "Only plain SRT or WebVTT cues are supported (no styles or regions).";
const std::string kSettings = "Subtitle cue positioning/settings are not supported.";
const std::string kPlain = "Use plain-text subtitle cues with an end after the start.";
const std::string kCount = "Use 1–5000 subtitle cues.";

// An empty result means the text was accepted. An exception other than Failure is not caught and
// fails the test.
std::string failureOf(std::string_view text) {
  try {
    parseSubtitles(text);
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "";
}

// Times are in seconds: 123:00:00.000 is 123 × 3600 = 442800. In the long case the lone CR inside
// the cue becomes a line break, and the line of three spaces counts as blank.
TEST(ParseSubtitles, ReadsSrtAndWebVttCues) {
  struct Case {
    std::string text;
    std::vector<SubtitleCue> cues;
  } cases[] = {
      {"1\n00:00:01,000 --> 00:00:02,500\nHello", {{1, 2.5, "Hello"}}},
      {"WEBVTT\n\n00:01.000 --> 00:02.000\nHi", {{1, 2, "Hi"}}},
      // A byte order mark, CR LF and lone CR, a header with a title, a note,
      // an identifier, trailing white space and a two-line cue.
      {"\xEF\xBB\xBFWEBVTT - talk\r\n\r\nNOTE made by hand\r\nsecond line\r\n\r\nintro\r\n"
       "00:00:00.250 --> 00:00:01.000  \r\nGood\rmorning\r\n\r\n\r\n   \r\n01:00:00,001 --> 123:00:00.000\r\nLate",
       {{0.25, 1, "Good\nmorning"}, {3600.001, 442800, "Late"}}},
      // Overlapping cues are kept as they are.
      {"00:01.000 --> 00:05.000\nA\n\n00:02.000 --> 00:03.000\nB", {{1, 5, "A"}, {2, 3, "B"}}},
      {"00:00.000 --> 00:00.001\nx < y", {{0, 0.001, "x < y"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parseSubtitles(c.text), c.cues) << c.text;
}

TEST(ParseSubtitles, RefusesWhatIsNotPlainCuesWithItsSentence) {
  // The PNG bytes are given with their length of 16, since the zeros among them would otherwise
  // end the string. They hold no "-->", so they are refused like a style block.
  struct Case {
    std::string text;
    std::string failure;
  } cases[] = {
      {"", kCount},
      {"WEBVTT\n\nNOTE only a note", kCount},
      {"WEBVTT\n\nSTYLE\n::cue { color: red }\n\n00:01.000 --> 00:02.000\nHi", kStyles},
      {"WEBVTT\n\nREGION\nid:fred\nwidth:40%", kStyles},
      {"1\nspeaker\n00:00:01,000 --> 00:00:02,000\nHi", kStyles},
      {"00:01.000 --> 00:02.000 align:start\nHi", kSettings},
      {"00:01.000-->00:02.000\nHi", kSettings},
      {"1:02:03.456 --> 1:02:04.000\nHi", "Invalid subtitle timestamp: 1:02:03.456"},
      {"00:01.00 --> 00:02.000\nHi", "Invalid subtitle timestamp: 00:01.00"},
      {"00:60.000 --> 01:02.000\nHi", "Invalid subtitle timestamp: 00:60.000"},
      {"00:01.000 --> 00:02:000\nHi", "Invalid subtitle timestamp: 00:02:000"},
      {"-00:01.000 --> 00:02.000\nHi", "Invalid subtitle timestamp: -00:01.000"},
      {"00:02.000 --> 00:01.000\nReversed", kPlain},
      {"00:01.000 --> 00:01.000\nEmpty span", kPlain},
      {"00:01.000 --> 00:02.000", kPlain},
      {"00:01.000 --> 00:02.000\n<i>Hi</i>", kPlain},
      {"00:01.000 --> 00:02.000\n{\\an8}Hi", kPlain},
      {"1\n00:00:01,000 --> 00:00:02,000\nHi\n2\n00:00:03,000 --> 00:00:04,000\nThere",
       "Separate subtitle cues with a blank line."},
      {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), kStyles},
  };
  for (const Case& c : cases) EXPECT_EQ(failureOf(c.text), c.failure) << c.text;
}

TEST(ParseSubtitles, LimitsTextLengthAndCueCountQuickly) {
  // The blank line at the end keeps the repeated cues apart. At 27 characters each, 5000 of them
  // make 135,000, well within the text limit, so the count alone is tested.
  std::string cue = "00:01.000 --> 00:02.000\nx\n\n";
  std::string many;
  for (int i = 0; i < 5000; ++i) many += cue;
  EXPECT_EQ(parseSubtitles(many).size(), 5000u);
  EXPECT_EQ(failureOf(many + cue), kCount);

  // A million cues is far beyond the text limit; 1,000,000 characters
  // (with a two-unit character counting twice) is the most allowed.
  std::string million;
  million.reserve(cue.size() * 1'000'000);
  for (int i = 0; i < 1'000'000; ++i) million += cue;
  // The clock starts after the 27,000,000 characters are built, so only the refusal is timed.
  const auto begun = std::chrono::steady_clock::now();
  EXPECT_EQ(failureOf(million), "Subtitle file exceeds 1 MB.");
  EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(5));
  // The timing line and its LF take 24 characters, which brings the whole to exactly 1,000,000.
  std::string limit = "00:01.000 --> 00:02.000\n" + std::string(1'000'000 - 24, 'x');
  EXPECT_EQ(parseSubtitles(limit).size(), 1u);
  // Swaps the last letter for one character of four bytes that is two UTF-16 units: 999,999 + 2 is
  // one over the limit.
  EXPECT_EQ(failureOf(limit.substr(0, limit.size() - 1) + "\xF0\x9F\x99\x82"), "Subtitle file exceeds 1 MB.");
}

TEST(SubtitleFileText, DecodesUtf16AndReplacesBrokenUtf8) {
  const std::string srt = "1\n00:00:01,000 --> 00:00:02,000\nÜber 🙂\n";
  // Writes the byte order mark and then both bytes of each unit in the chosen order. The emoji is
  // a surrogate pair, so pairs are covered too.
  auto utf16 = [&](bool big) {
    Bytes bytes = big ? Bytes{0xFE, 0xFF} : Bytes{0xFF, 0xFE};
    std::u16string units = u"1\n00:00:01,000 --> 00:00:02,000\nÜber 🙂\n";
    for (char16_t unit : units) {
      const auto high = static_cast<std::uint8_t>(unit >> 8), low = static_cast<std::uint8_t>(unit & 0xFF);
      bytes.push_back(big ? high : low);
      bytes.push_back(big ? low : high);
    }
    return bytes;
  };
  EXPECT_EQ(subtitleFileText(utf16(false)), srt);
  EXPECT_EQ(subtitleFileText(utf16(true)), srt);
  EXPECT_EQ(parseSubtitles(subtitleFileText(utf16(false))).front().text, "Über 🙂");
  // 0xC3 wants a continuation byte but meets 'b', so it alone is replaced and the letter kept.
  // 0xED 0xA0 0x80 would encode a surrogate, which UTF-8 forbids; its three bytes are replaced one
  // by one, and 0xFF makes the fourth mark after 'b'.
  const Bytes broken{'a', 0xC3, 'b', 0xED, 0xA0, 0x80, 0xFF};
  // The literal is split before "b" because b is a hex digit and would be read as part of the
  // escape.
  EXPECT_EQ(subtitleFileText(broken), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace corvelo
