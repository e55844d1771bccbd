/*
 * Checks file naming from single strings up to whole lists. The first tests feed text to
 * sanitizeFileName and expandNamePattern and compare the exact result, including both length
 * limits. The PlanOutputNames fixture then builds items with a chosen name, format and kind, and
 * checks the names planOutputNames gives them in list order. Its naming member is shared by the
 * steps within a test, so a pattern set in one step stays in force for the next.
 */
#include "workspace/runs/output_naming.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>

namespace corvelo {
namespace {

using ::testing::ElementsAreArray;

std::string repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(SanitizeFileName, MakesAnyTextASafeName) {
  // Pairs of input and expected name. The device names come with near misses such as "auxiliary"
  // and "com10", which must stay unchanged, and inputs with nothing usable left must give
  // "export".
  const std::pair<std::string, std::string> cases[] = {
      {"a:b?c", "a-b-c"},
      {"<x>|\"y\"/z\\*", "-x---y--z--"},
      {"tab\there\x7f", "tab-here-"},
      {"...", "export"},
      {"  . . ", "export"},
      {"", "export"},
      {" .clip. ", "clip"},
      {"\u00a0..\u00a0", "export"},           // white space trimmed after the dots: dots only
      {"\u3000name\u2003", "name"},
      {"e\u0301t\u00e9", "\u00e9t\u00e9"},    // NFC
      {"aux", "_aux"},
      {"CON", "_CON"},
      {"nul.txt", "_nul.txt"},
      {"LPT1.backup", "_LPT1.backup"},
      {"com0", "_com0"},
      {"auxiliary", "auxiliary"},
      {"console", "console"},
      {"com10", "com10"},
      {"\xff" "bad", "\ufffd" "bad"},
      // Bidirectional controls would show "photo\u202Egnp.exe" as photoexe.png.
      {"photo\u202Egnp.exe", "photognp.exe"},
      {"\u2066a\u2069\u200Fb\u200E\u061C\u202Ac\u202C", "abc"},
      {"\u202E", "export"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(sanitizeFileName(text), expected) << text;
}

TEST(SanitizeFileName, KeepsAtMost150CodePointsAnd180Bytes) {
  // One byte per character, so the code point limit is the one that applies here.
  EXPECT_EQ(sanitizeFileName(repeated("a", 200)), repeated("a", 150));
  // 200 × é: 150 code points are 300 bytes, so 90 remain.
  EXPECT_EQ(sanitizeFileName(repeated("\u00e9", 200)), repeated("\u00e9", 90));
  // A four-byte character is dropped whole, never split.
  EXPECT_EQ(sanitizeFileName(repeated("\u00e9", 89) + "\U0001F600"), repeated("\u00e9", 89));
  // 88 two-byte characters and one four-byte character make exactly 180 bytes and stay whole; with
  // 89 the total is 182, so the last character goes and 178 bytes remain.
  EXPECT_EQ(sanitizeFileName(repeated("\u00e9", 88) + "\U0001F600"), repeated("\u00e9", 88) + "\U0001F600");
  // The underscore of a device name counts towards the limit.
  EXPECT_EQ(sanitizeFileName("aux." + repeated("b", 200)).size(), 150u);
}

TEST(ExpandNamePattern, FillsPlaceholdersInOrderThenSanitises) {
  EXPECT_EQ(expandNamePattern("{index}_{name}", "a", 1, "mp4"), "01_a");
  EXPECT_EQ(expandNamePattern("{index}_{name}", "a", 100, "mp4"), "100_a");
  // Placeholders are case-sensitive, so {NAME} stays in the text as typed.
  EXPECT_EQ(expandNamePattern("{name}-{format}-{NAME}", "clip", 3, "webm"), "clip-webm-{NAME}");
  // The name goes in first and gives "x:{index}", then the index turns it into "x:07", and
  // sanitising replaces the colon.
  EXPECT_EQ(expandNamePattern("{name}", "x:{index}", 7, "gif"), "x-07");
  EXPECT_EQ(readDefaultPattern(std::nullopt), "{name}-corvelo");
  EXPECT_EQ(readDefaultPattern(""), "{name}-corvelo");
  EXPECT_EQ(readDefaultPattern("{index}"), "{index}");
}

// Holds the items and the naming rules a test plans with. The deque matters: item hands out
// pointers, and adding at the end of a deque leaves earlier elements where they are, while a
// growing vector would move them.
class PlanOutputNames : public ::testing::Test {
 protected:
  const SourceItem* item(const std::string& name, OutputFormat format = OutputFormat::mp4,
                         SourceKind kind = SourceKind::video) {
    SourceItem& made = items.emplace_back();
    // The count after insertion makes ids unique within a test: id1, id2 and so on. Overrides are
    // looked up by them.
    made.id = "id" + std::to_string(items.size());
    made.name = name;
    made.settings.format = format;
    made.facts.kind = kind;
    return &made;
  }
  std::vector<std::string> names(const std::vector<const SourceItem*>& list) {
    std::vector<std::string> out;
    for (const PlannedOutput& planned : planOutputNames(list, naming)) out.push_back(planned.name);
    return out;
  }
  std::deque<SourceItem> items;
  OutputNaming naming;
};

TEST_F(PlanOutputNames, UsesPatternAndExtension) {
  EXPECT_THAT(names({item("Holiday.final.mov")}), ElementsAreArray({"Holiday.final-corvelo.mp4"}));
  EXPECT_THAT(names({item("song.flac", OutputFormat::jpg, SourceKind::audio)}), ElementsAreArray({"song-corvelo.jpg"}));
  naming.pattern = "{name}-{format}";
  // item returns a pointer to const, but the objects in the deque are not const, so casting it
  // away to set the image mode is allowed.
  SourceItem* frames = const_cast<SourceItem*>(item("clip.mov", OutputFormat::png));
  frames->settings.imageMode = "sequence";
  EXPECT_THAT(names({frames}), ElementsAreArray({"clip-png.zip"}));
  // A still image never becomes a frame sequence.
  SourceItem* still = const_cast<SourceItem*>(item("pic.png", OutputFormat::png, SourceKind::image));
  still->settings.imageMode = "sequence";
  EXPECT_THAT(names({still}), ElementsAreArray({"pic-png.png"}));
}

// Covers collisions that differ in case, in Unicode composition and in extension. Each call to
// names plans a new list, so names taken in one call do not affect the next.
TEST_F(PlanOutputNames, NumbersDuplicatesIgnoringCase) {
  EXPECT_THAT(names({item("clip.mov"), item("clip.avi"), item("clip.mkv")}),
              ElementsAreArray({"clip-corvelo.mp4", "clip-corvelo (2).mp4", "clip-corvelo (3).mp4"}));
  naming.pattern = "{name}";
  // The second name collides only when case is ignored, and it keeps its own lower-case spelling
  // in front of the number.
  EXPECT_THAT(names({item("Clip.mov"), item("clip.webm")}), ElementsAreArray({"Clip.mp4", "clip (2).mp4"}));
  EXPECT_THAT(names({item("\u00c9T\u00c9.mov"), item("e\u0301t\u00e9.mov")}),
              ElementsAreArray({"\u00c9T\u00c9.mp4", "\u00e9t\u00e9 (2).mp4"}));
  // Numbering restarts at 2 for every item, and a taken numbered name is skipped.
  EXPECT_THAT(names({item("a (2).mov"), item("a.mov"), item("a.mov")}),
              ElementsAreArray({"a (2).mp4", "a.mp4", "a (3).mp4"}));
  // Both items expand to the same base, yet neither is numbered because their extensions differ.
  naming.pattern = "a:b?c";
  EXPECT_THAT(names({item("x.mov"), item("y.mov", OutputFormat::gif)}), ElementsAreArray({"a-b-c.mp4", "a-b-c.gif"}));
}

// Names typed for single files go through the same steps as the batch pattern: for b the outer
// spaces are trimmed and {name} is filled in, and for c the device name gets its underscore.
TEST_F(PlanOutputNames, PerFileNamesArePatternsToo) {
  const SourceItem* a = item("a.mov");
  const SourceItem* b = item("b.mov");
  const SourceItem* c = item("c.mov");
  naming.pattern = "{index}_{name}";
  naming.overrides[b->id] = "  {name}-final ";
  naming.overrides[c->id] = "aux";
  EXPECT_THAT(names({a, b, c}), ElementsAreArray({"01_a.mp4", "b-final.mp4", "_aux.mp4"}));
  naming.pattern.clear();  // an empty pattern is the built-in one, not a stored default
  EXPECT_THAT(names({a}), ElementsAreArray({"a-corvelo.mp4"}));
}

}  // namespace
}  // namespace corvelo
