// The joined output's derived values on small batches: which mode holds, the
// formats offered, the joined range, limits, canvas and the records.
#include <gtest/gtest.h>

#include "engine/settings/test_sources.hpp"
#include "workspace/joined/joined_output.hpp"

namespace corvelo {
namespace {

using test::audioOnly;
using test::stillImage;
using test::trimmed;
using test::videoSource;

// Every encoder counts as present, so the expected values do not depend on the machine running the
// tests. A case that needs codecs to be absent passes {} instead.
constexpr EncoderCapabilities kAll{true, true, true, true};

// The id doubles as the name, so a test gives each item a distinct id and can refer to it later
// through selected or editing.
SourceItem itemOf(const std::string& id, SourceFacts facts, OutputSettings settings) {
  SourceItem item;
  item.id = id;
  item.name = id;
  item.facts = std::move(facts);
  item.settings = std::move(settings);
  return item;
}

// The trim is 0 to 0 because a picture has no time of its own. Its length on a timeline comes from
// facts.sequenceSeconds or the workspace's sequence.seconds, which the tests set where it matters.
SourceItem still(const std::string& id, OutputFormat format, int width = 800, int height = 600) {
  return itemOf(id, stillImage(width, height), trimmed(format, 0, 0));
}

// The picture is fixed at 1280 × 720, which the canvas test relies on. start and end are the
// clip's own trim, so it takes end - start seconds of the joined timeline.
SourceItem clip(const std::string& id, OutputFormat format, double start, double end, bool audio = true) {
  return itemOf(id, videoSource(1280, 720, "MP4", audio), trimmed(format, start, end));
}

// The trim starts at 0, so end is also the item's length.
SourceItem sound(const std::string& id, OutputFormat format, double end) {
  return itemOf(id, audioOnly(), trimmed(format, 0, end));
}

// A Batch Editor with every item enabled.
Workspace batchOf(std::vector<SourceItem> items) {
  Workspace workspace;
  workspace.batchSession = true;
  for (SourceItem& item : items) {
    // The id is copied before the next line moves the item away. In the other order an empty id
    // could be selected.
    workspace.selected.push_back(item.id);
    workspace.items.push_back(std::move(item));
  }
  return workspace;
}

// The flags are set on the state directly, without WorkspaceSession, so only the derivation is
// under test. With neither flag set, the common format and the kind of the items decide.
TEST(JoinedOutput, TheModeFollowsTheBatchAndTheChoice) {
  struct Case {
    const char* what;
    Workspace workspace;
    bool combined, joined;
    std::string outputFormat;
  };
  auto joinedStills = batchOf({still("a", OutputFormat::png), still("b", OutputFormat::png)});
  joinedStills.joinSelected = true;
  auto individualGifs = batchOf({still("a", OutputFormat::gif), still("b", OutputFormat::gif)});
  individualGifs.individualSlides = true;
  auto editing = batchOf({still("a", OutputFormat::gif), still("b", OutputFormat::gif)});
  // Both stills stay enabled. Opening one of them for editing is enough to stop the combining.
  editing.editing = "a";
  Case cases[] = {
      {"PNG stills stay individual", batchOf({still("a", OutputFormat::png), still("b", OutputFormat::png)}), false,
       false, "png"},
      {"GIF stills combine without a choice", batchOf({still("a", OutputFormat::gif), still("b", OutputFormat::gif)}),
       true, false, "gif"},
      // Joined stills take the first joined format: PNG is not one.
      {"join chosen on stills is a joined output", joinedStills, false, true, "mp4"},
      {"individual chosen stops combining", individualGifs, false, false, "gif"},
      {"editing one still combines nothing", editing, false, false, "gif"},
      {"a clip among stills is no image batch",
       batchOf({still("a", OutputFormat::mp4), clip("v", OutputFormat::mp4, 0, 2)}), false, false, "mp4"},
  };
  for (Case& c : cases) {
    const JoinedView view = deriveJoined(c.workspace, kAll);
    EXPECT_EQ(view.combinedMode, c.combined) << c.what;
    EXPECT_EQ(view.joinedMode, c.joined) << c.what;
    EXPECT_EQ(view.outputFormat, c.outputFormat) << c.what;
  }
}

TEST(JoinedOutput, FormatsOfferSoundOnlyWhenThereIsSome) {
  struct Case {
    const char* what;
    Workspace workspace;
    EncoderCapabilities encoders;
    std::vector<std::string> formats;
  };
  // The lists are compared in order as well as content: formats with a picture come before sound
  // formats, and the first entry is the last fallback for the joined format.
  Case cases[] = {
      {"silent clips", batchOf({clip("a", OutputFormat::mp4, 0, 2, false), still("b", OutputFormat::mp4)}), kAll,
       {"mp4", "webm", "gif"}},
      {"a clip with sound", batchOf({clip("a", OutputFormat::mp4, 0, 2), still("b", OutputFormat::mp4)}), kAll,
       {"mp4", "webm", "gif", "wav", "mp3", "m4a", "ogg"}},
      {"audio only, no AAC or Opus", batchOf({sound("a", OutputFormat::mp3, 3), sound("b", OutputFormat::mp3, 3)}),
       {}, {"wav", "mp3"}},
  };
  for (Case& c : cases) EXPECT_EQ(deriveJoined(c.workspace, c.encoders).formats, c.formats) << c.what;

  // The choice wins when offered, else the common format, else the first.
  Workspace workspace = batchOf({sound("a", OutputFormat::ogg, 3), sound("b", OutputFormat::ogg, 3)});
  workspace.joinSelected = true;
  EXPECT_EQ(deriveJoined(workspace, kAll).format, "ogg");
  workspace.joinVideoFormat = "mp3";
  EXPECT_EQ(deriveJoined(workspace, kAll).format, "mp3");
  // Audio items cannot make a GIF, so the stored choice is passed over and the common format, ogg,
  // takes its place.
  workspace.joinVideoFormat = "gif";
  EXPECT_EQ(deriveJoined(workspace, kAll).format, "ogg");
  // With no encoders ogg is not offered either, which leaves the first offered format, wav.
  EXPECT_EQ(deriveJoined(workspace, {}).format, "wav");
}

TEST(JoinedOutput, TheTimelineAndTheRangeInForce) {
  // The trims give 2 s and 4 s. With the still set to 2.5 s below, the segments are 0 to 2, 2 to
  // 4.5 and 4.5 to 8.5.
  Workspace workspace = batchOf({clip("a", OutputFormat::mp4, 1, 3), still("b", OutputFormat::mp4),
                                 clip("c", OutputFormat::mp4, 0, 4)});
  workspace.items[1].facts.sequenceSeconds = 2.5;
  workspace.joinSelected = true;
  JoinedView view = deriveJoined(workspace, kAll);
  ASSERT_EQ(view.sequence.size(), 3u);
  EXPECT_DOUBLE_EQ(view.sequence[1].start, 2);
  EXPECT_DOUBLE_EQ(view.sequence[1].end, 4.5);
  EXPECT_DOUBLE_EQ(view.total, 8.5);
  EXPECT_TRUE(view.wholeRange());

  struct Case {
    double start;
    std::optional<double> end;
    double inForceStart, inForceEnd;
  };
  // An end of 20 is cut to the total of 8.5. A start of 9 lies past the total and falls back to
  // 8.49, and an end of 0 rises to 0.01, so the range keeps at least a hundredth of a second.
  const Case cases[] = {{0, std::nullopt, 0, 8.5}, {2, 20, 2, 8.5}, {9, std::nullopt, 8.49, 8.5}, {0, 0, 0, 0.01}};
  for (const Case& c : cases) {
    workspace.joinedTrim = {c.start, c.end};
    view = deriveJoined(workspace, kAll);
    // A tolerance is needed because 8.5 - 0.01 has no exact binary value.
    EXPECT_NEAR(view.rangeStart, c.inForceStart, 1e-9) << c.start;
    EXPECT_NEAR(view.rangeEnd, c.inForceEnd, 1e-9) << c.start;
  }
}

TEST(JoinedOutput, LengthLimitsRefuseTheExport) {
  // Two clips of 8 s make 16 s, one more than the GIF limit checked below.
  Workspace workspace = batchOf({clip("a", OutputFormat::gif, 0, 8), clip("b", OutputFormat::gif, 0, 8)});
  workspace.joinSelected = true;
  workspace.joinVideoFormat = "gif";
  JoinedView view = deriveJoined(workspace, kAll);
  EXPECT_EQ(view.limit, 15);
  EXPECT_TRUE(view.overLimit);
  EXPECT_EQ(joinedRefusal(workspace, view),
            "Shorten the clips before exporting. Joined output is limited to 15 seconds.");
  // The same 16 s fit an MP4, and 15 s exactly fit a GIF.
  workspace.joinVideoFormat = "mp4";
  EXPECT_FALSE(deriveJoined(workspace, kAll).overLimit);
  workspace.joinVideoFormat = "gif";
  // The limit is measured on the range, not on the clips: they still add up to 16 s, but only 0 to
  // 15 is exported.
  workspace.joinedTrim.end = 15;
  view = deriveJoined(workspace, kAll);
  EXPECT_FALSE(view.overLimit);
  EXPECT_EQ(joinedRefusal(workspace, view), std::nullopt);
}

TEST(JoinedOutput, CanvasChoicesAndTheirErrors) {
  Workspace workspace = batchOf({clip("a", OutputFormat::mp4, 0, 2), still("b", OutputFormat::mp4, 4000, 3000)});
  workspace.joinSelected = true;
  JoinedView view = deriveJoined(workspace, kAll);
  ASSERT_TRUE(view.canvas);
  EXPECT_EQ(view.canvas->width, 1280);  // the first video is the reference
  EXPECT_EQ(view.canvas->height, 720);

  // Both sides are even, but a width of 2000 is above the 1920 px limit.
  workspace.joinedVideoResize = nlohmann::json{{"mode", "stretch"}, {"width", 2000}, {"height", 1000}};
  view = deriveJoined(workspace, kAll);
  // An invalid size leaves the canvas empty instead of falling back to the automatic one, so the
  // preview and the export both have nothing to work with until it is corrected.
  EXPECT_FALSE(view.canvas);
  EXPECT_EQ(view.canvasError, "Choose even video dimensions up to 1920px and 2 megapixels.");
  EXPECT_TRUE(joinedRefusal(workspace, view));

  // The GIF resize is its own: the video one does not apply.
  workspace.joinVideoFormat = "gif";
  view = deriveJoined(workspace, kAll);
  ASSERT_TRUE(view.canvas);
  // No GIF resize is stored, so the 1280 × 720 reference is scaled by half to a longest side of
  // 640.
  EXPECT_EQ(view.canvas->width, 640);
  EXPECT_EQ(view.canvas->height, 360);
  // Still images offer the background tool.
  EXPECT_TRUE(view.backgroundAvailable);
}

TEST(JoinedOutput, RecordsNameTheOutputAndCarryItsSize) {
  Workspace joined = batchOf({clip("a", OutputFormat::mp4, 0, 2), clip("b", OutputFormat::mp4, 0, 3)});
  joined.joinSelected = true;
  joined.joinVideoFormat = "gif";
  // Only the frame rate is given. It must reach the record's own settings, since these are what
  // naming and saving read.
  joined.joinedGif = {{"gifFps", 15}};
  auto record = joinedRecord(joined, deriveJoined(joined, kAll));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->id, "joined-output");
  EXPECT_EQ(record->name, "Joined animation");
  // Both clips have sound, but a GIF cannot carry it, so the record reports none.
  EXPECT_FALSE(record->facts.audio);
  EXPECT_EQ(record->settings.gifFps, 15);
  EXPECT_EQ(record->settings.format, OutputFormat::gif);
  EXPECT_DOUBLE_EQ(record->facts.duration, 5);

  joined.joinVideoFormat = "m4a";
  record = joinedRecord(joined, deriveJoined(joined, kAll));
  EXPECT_EQ(record->name, "Joined audio");
  // The items are videos, yet the record follows the output format: an audio kind with no picture
  // size.
  EXPECT_EQ(record->facts.kind, SourceKind::audio);
  EXPECT_EQ(record->facts.width, 0);
  EXPECT_TRUE(record->facts.audio);

  Workspace combined = batchOf({still("a", OutputFormat::mp4), still("b", OutputFormat::mp4)});
  // No still has a duration of its own here, so each takes the shared 2 s and the record ends at 2
  // × 2 = 4.
  combined.sequence.seconds = 2;
  const JoinedView view = deriveJoined(combined, kAll);
  record = joinedRecord(combined, view);
  EXPECT_EQ(record->id, "combined-output");
  EXPECT_EQ(record->name, "Combined images");
  EXPECT_DOUBLE_EQ(record->settings.end, 4);
  // Combined video: the frame rate and the bitrate from canvas, rate and quality.
  const JoinOptions options = joinedOptions(combined, view, *record, {0, 4});
  EXPECT_EQ(options.fps, 24);
  // That is 11,520,000 pixels a second times 0.13875.
  EXPECT_EQ(options.bitrate, 1598400);  // 800 × 600 × 24 × (0.015 + 0.75² × 0.22)
  EXPECT_EQ(options.background, "#ffffff");
  // PNG stills with no join choice hold neither mode, so there is no output for a record to
  // describe.
  EXPECT_FALSE(deriveJoined(batchOf({still("a", OutputFormat::png), still("b", OutputFormat::png)}), kAll).active());
}

TEST(JoinedOutput, DurationsReadAsMinutesAndTenths) {
  EXPECT_EQ(joinedDurationText(65.3), "1:05.3");
  EXPECT_EQ(joinedDurationText(9), "0:09.0");
  // Rounding to tenths has to come before the split into minutes. Done afterwards, 59.96 would
  // read 0:60.0.
  EXPECT_EQ(joinedDurationText(59.96), "1:00.0");
}

}  // namespace
}  // namespace corvelo
