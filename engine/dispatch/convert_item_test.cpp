/*
 * Checks which refusal or route convertItem picks and how it stops. The first test pairs
 * hand-written facts with unreadable bytes and compares whole failure sentences, so a refusal made
 * too late shows up as the reader's own sentence. The second converts a real clip to WebM and
 * inspects its streams, then repeats the run and raises the token from the progress callback.
 */
#include "engine/dispatch/convert_item.hpp"

#include <gtest/gtest.h>

#include "engine/failure.hpp"
#include "engine/probe/source_probe.hpp"
#include "engine/probe/test_media.hpp"
#include "engine/settings/default_settings.hpp"

namespace corvelo {
namespace {

using test::TestFolder;

// Folds the outcome into one string that a table can compare. The "cancelled: " prefix keeps a
// cancellation apart from a Failure with the same words, and "no failure" makes an unexpected
// success show as a mismatch.
std::string failureOf(const ConversionSource& item, const OutputSettings& settings,
                      const CancelToken& signal = CancelToken()) {
  try {
    convertItem(item, settings, {}, signal);
  } catch (const Failure& failure) {
    return failure.what();
  } catch (const Cancelled& cancelled) {
    return std::string("cancelled: ") + cancelled.what();
  }
  return "no failure";
}

// Sets the facts by hand instead of probing, so they can describe media the bytes do not hold. An
// image gets duration 0 and no sound; a video gets sound and 4 s, the same end that settingsFor
// gives the trim.
ConversionSource itemOf(SourceKind kind, std::string inputFormat, int width, int height) {
  ConversionSource item;
  item.facts.kind = kind;
  item.facts.inputFormat = std::move(inputFormat);
  item.facts.duration = kind == SourceKind::image ? 0 : 4;
  item.facts.width = width;
  item.facts.height = height;
  item.facts.audio = kind != SourceKind::image;
  // Bytes no reader accepts: a route that opened them would fail differently.
  item.file = test::mediaFile("x.bin", Bytes{'n', 'o', 'p', 'e'});
  return item;
}

OutputSettings settingsFor(OutputFormat format) {
  OutputSettings settings;
  settings.format = format;
  settings.end = 4;
  return settings;
}

TEST(ConvertItem, RoutesRefusalsInOrderBeforeReadingAnyMedia) {
  const ConversionSource video = itemOf(SourceKind::video, "MP4", 640, 360);
  const ConversionSource gif = itemOf(SourceKind::video, "GIF", 64, 64);
  const ConversionSource still = itemOf(SourceKind::image, "PNG", 64, 64);
  const nlohmann::json audioLayer = {{"kind", "audio"}, {"enabled", true}, {"start", 0},
                                     {"end", 1},       {"gain", 1},        {"offset", 0}};
  // Valid but switched off: size 6 lies within the 1–30 range. tooBig copies this layer and raises
  // the size alone to 40, so the size is what its refusal must name.
  const nlohmann::json offLayer = {{"kind", "text"}, {"enabled", false}, {"start", 0}, {"end", 1},
                                   {"anchor", "top-left"}, {"opacity", 1}, {"size", 6}};

  OutputSettings pngWithSound = settingsFor(OutputFormat::png);
  pngWithSound.layers = std::vector<nlohmann::json>{audioLayer};
  OutputSettings recoloured = settingsFor(OutputFormat::mp4);
  recoloured.colorEdit = nlohmann::json{{"mode", "replace"}};
  OutputSettings oddSize = settingsFor(OutputFormat::mp4);
  oddSize.resizeMode = "both";
  oddSize.width = 321;
  oddSize.height = 240;
  OutputSettings wavWithOffLayer = settingsFor(OutputFormat::wav);
  wavWithOffLayer.layers = std::vector<nlohmann::json>{offLayer};
  nlohmann::json tooBig = offLayer;
  tooBig["size"] = 40;
  OutputSettings brokenLayer = settingsFor(OutputFormat::png);
  brokenLayer.layers = std::vector<nlohmann::json>{tooBig};

  // Items are held by reference and must outlive the table; settings are copied, so a later change
  // to a named one would not reach its case.
  struct Case {
    const char* name;
    const ConversionSource& item;
    OutputSettings settings;
    std::string failure;
  };
  const Case cases[] = {
      {"animated GIF to MP3", gif, settingsFor(OutputFormat::mp3),
       "GIF sources can be exported as MP4, WebM, GIF or images."},
      {"animated GIF to WAV", gif, settingsFor(OutputFormat::wav),
       "GIF sources can be exported as MP4, WebM, GIF or images."},
      {"audio layer on a picture", video, pngWithSound,
       "Audio layers require an audio or video output."},
      {"colour edit on a video", video, recoloured,
       "Color editing currently applies to image outputs. Reset the color edit before exporting a "
       "video."},
      {"still image to audio", still, settingsFor(OutputFormat::wav),
       "Choose an image format, or combine selected images into an animation."},
      // The size is checked before the (unreadable) source is opened.
      {"odd video size", video, oddSize, "Video dimensions must be even numbers."},
      // A disabled layer takes the plain route, which then opens the source.
      {"disabled layer", video, wavWithOffLayer, "Input has an unsupported or unrecognizable format."},
      // Layers are checked for every format, enabled or not.
      {"broken disabled layer", still, brokenLayer, "Text size must be 1–30% of frame height."},
  };
  for (const auto& c : cases) EXPECT_EQ(failureOf(c.item, c.settings), c.failure) << c.name;

  // The token is raised before the call. This item's bytes would fail if they were opened, so the
  // expected text also shows that the cancellation is noticed first.
  CancelToken raised;
  raised.cancel();
  EXPECT_EQ(failureOf(video, settingsFor(OutputFormat::mp4), raised), "cancelled: Cancelled");
}

TEST(ConvertItem, TranscodesAndStopsWhenTheSignalIsRaised) {
  TestFolder folder;
  const Bytes clip = test::makeMedia(
      folder, "clip.mp4",
      "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -f lavfi -i sine=duration=2 "
      "-c:v libx264 -pix_fmt yuv420p -c:a aac -shortest");
  ASSERT_FALSE(clip.empty());
  const ProbedSource probed = probeSource(test::mediaFile("clip.mp4", clip, "video/mp4"));
  OutputSettings settings = settingsForNewItem(probed.facts, probed.notice).settings;
  settings.format = OutputFormat::webm;
  const ConversionSource item{probed.facts, probed.file};

  // Holds the last value reported; above 0.5 means the callback was still being fed well into the
  // run.
  double lastProgress = 0;
  ConversionResult result = convertItem(item, settings, [&](double p) { lastProgress = p; });
  EXPECT_EQ(result.mimeType, "video/webm");
  EXPECT_EQ(result.bytes, static_cast<std::int64_t>(result.blob->size()));
  EXPECT_GT(lastProgress, 0.5);
  test::writeBytes(folder / "out.webm", *result.blob);
  // Both tracks of the MP4 must come through re-encoded: H.264 as VP9 and AAC as Opus, with the
  // video stream first.
  const auto streams = test::ffprobe(folder / "out.webm", "stream=codec_name")["streams"];
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0]["codec_name"], "vp9");
  EXPECT_EQ(streams[1]["codec_name"], "opus");

  // Raised from inside the running conversion: it stops and returns nothing.
  CancelToken signal;
  try {
    // The callback raises the same token that is passed as the last argument. Waiting for p above
    // 0.2 puts the cancel inside the run, so a check made on entry alone would let it reach
    // FAIL().
    convertItem(item, settings, [&](double p) { if (p > 0.2) signal.cancel(); }, signal);
    FAIL() << "the conversion finished";
  } catch (const Cancelled&) {
  }
}

}  // namespace
}  // namespace corvelo
