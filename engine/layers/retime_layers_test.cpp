/*
 * Pins down with worked numbers how layers are cut, shifted and filtered when they change
 * timelines. The first test drives `retimeLayers` directly, once cutting layers to the window and
 * once stretching one over all of it. The second goes through `batchLayersFor` and varies the
 * source and the output format to see which shared layers survive and where they land.
 */
#include "engine/layers/retime_layers.hpp"

#include <gtest/gtest.h>

namespace corvelo {
namespace {

using json = nlohmann::json;

// Audio carries an offset and subtitles a cue, so a test can see whether these inner times follow
// the layer.
json layer(const char* kind, double start, double end) {
  json record = {{"kind", kind}, {"start", start}, {"end", end}};
  if (std::string(kind) == "audio") record["offset"] = 1;
  if (std::string(kind) == "subtitles") record["cues"] = json::array({{{"start", 2.5}, {"end", 3}, {"text", "x"}}});
  return record;
}

TEST(RetimeLayers, CutsToTheWindowAndMovesToTheTarget) {
  // Window 2–6 of the source placed at 10.
  const auto moved = retimeLayers({layer("text", 0, 3), layer("audio", 1, 9), layer("subtitles", 2, 4),
                                   layer("text", 6, 8)},
                                  2, 10, 4, false);
  // The second text layer starts at 6, just where the window ends, and is dropped: the end is
  // exclusive.
  ASSERT_EQ(moved.size(), 3u);
  // Cut to 2–3, then shifted by 10 − 2 = 8.
  EXPECT_EQ(moved[0]["start"], 10);
  EXPECT_EQ(moved[0]["end"], 11);
  // The audio layer was cut 1 s after its start: it plays from 1 s further.
  EXPECT_EQ(moved[1]["start"], 10);
  EXPECT_EQ(moved[1]["end"], 14);
  EXPECT_EQ(moved[1]["offset"], 2);
  // Cue times are on the source timeline too: 2.5 + 8 = 10.5.
  EXPECT_EQ(moved[2]["cues"][0]["start"], 10.5);

  const auto whole = retimeLayers({layer("audio", 1, 1.5)}, 2, 0, 4, true);
  // The layer ends at 1.5, before the window opens at 2, yet `wholeSpan` keeps it. Its offset
  // stays 1, since nothing was cut.
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0]["start"], 0);
  EXPECT_EQ(whole[0]["end"], 4);
  EXPECT_EQ(whole[0]["offset"], 1);
}

TEST(BatchLayersFor, FitsSharedLayersToEachItem) {
  SourceFacts clip;
  clip.kind = SourceKind::video, clip.width = 640, clip.height = 360, clip.duration = 20;
  SourceFacts sound;
  sound.kind = SourceKind::audio, sound.duration = 20;
  OutputSettings mp4;
  mp4.format = OutputFormat::mp4, mp4.start = 5, mp4.end = 15;
  mp4.layers = std::vector<json>{layer("text", 0, 1)};
  const std::vector<json> shared{layer("text", 2, 4), layer("audio", 0, 30)};

  // One item: shared times count from its trim start, cut at its end.
  const auto single = batchLayersFor(clip, mp4, shared, false);
  ASSERT_EQ(single.size(), 3u);
  // The item's own layer keeps its time; only shared ones move by the trim start of 5.
  EXPECT_EQ(single[0]["start"], 0);
  EXPECT_EQ(single[1]["start"], 7);
  EXPECT_EQ(single[1]["end"], 9);
  // 0–30 becomes 5–35 and is cut at the selection's end, 15.
  EXPECT_EQ(single[2]["end"], 15);
  // Several items: every shared layer spans the whole selection.
  const auto several = batchLayersFor(clip, mp4, shared, true);
  EXPECT_EQ(several[1]["start"], 5);
  EXPECT_EQ(several[1]["end"], 15);

  OutputSettings png = mp4;
  png.format = OutputFormat::png;
  png.layers.reset();
  const auto picture = batchLayersFor(clip, png, shared, true);
  // With its own layers reset, only the shared text is left: a still image carries no sound.
  ASSERT_EQ(picture.size(), 1u);
  EXPECT_EQ(picture[0]["kind"], "text");
  OutputSettings m4a = png;
  m4a.format = OutputFormat::m4a;
  const auto audio = batchLayersFor(sound, m4a, shared, true);
  ASSERT_EQ(audio.size(), 1u);
  EXPECT_EQ(audio[0]["kind"], "audio");
}

}  // namespace
}  // namespace corvelo
