/*
 * Runs buildPreview on small media made once for the suite and judges the results by decoding the
 * stills and probing the clips. sourceOf probes the bytes and fills in default settings, a test
 * then adjusts trim, format or layers, and preview makes the call. The clip is red before 3 s and
 * blue after, so the colour of a still tells which time it was taken at. Where an estimate should
 * be exact, it is compared with the size of a real convertItem export or of the encoded clip or
 * frame.
 */
#include "engine/estimate/build_preview.hpp"

#include "engine/estimate/measured_estimate.hpp"

#include <memory>

#include <gtest/gtest.h>

#include "engine/dispatch/convert_item.hpp"
#include "engine/failure.hpp"
#include "engine/gif/gif_source.hpp"
#include "engine/image_codecs/picture_decoders.hpp"
#include "engine/image_codecs/test_files.hpp"
#include "engine/image/test_pictures.hpp"
#include "engine/layers/layer_files.hpp"
#include "engine/probe/source_probe.hpp"
#include "engine/probe/test_media.hpp"
#include "engine/settings/default_settings.hpp"

namespace corvelo {
namespace {

using test::Rgba;

using test::kRed;
using test::kBlue;

// What one preview call needs. Tests edit the settings after the source is built; stillPreview is
// filled when the probe yields an image and stays empty for the clip and the tone.
struct Source {
  ConversionSource item;
  OutputSettings settings;
  std::optional<MediaFile> stillPreview;
};

// The folder and media are static, so they are created once and shared by the tests, which must
// treat them as read-only. Each test builds its own Source from them.
class BuildPreview : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<test::TestFolder>();
    // 6 s at 160 × 120: red for 3 s, then blue, with a tone throughout.
    clip_ = test::makeMedia(*folder_, "clip.mp4",
                            "-f lavfi -i color=c=red:s=160x120:r=25:d=3 -f lavfi -i color=c=blue:s=160x120:r=25:d=3 "
                            "-f lavfi -i sine=f=440:r=48000:d=6 -filter_complex \"[0][1]concat=n=2:v=1:a=0[v]\" "
                            "-map \"[v]\" -map 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
    // 12 s is longer than the 5 s section an audio preview plays, which leaves room for further
    // sections to be measured.
    tone_ = test::makeMedia(*folder_, "tone.wav", "-f lavfi -i sine=f=440:r=48000:d=12 -ac 2 -c:a pcm_s16le");
    // A 16 × 8 picture with a red left half and a blue right half, so a test can tell both a
    // missing layer and swapped sides.
    still_ = test::makeMedia(*folder_, "still.png", test::kOpaqueHalvesSource);
  }
  static void TearDownTestSuite() { folder_.reset(); }

  // A fatal failure in SetUp keeps the test body from running, so media that could not be made is
  // reported here and not as a puzzling probe error later.
  void SetUp() override {
    ASSERT_FALSE(clip_.empty());
    ASSERT_FALSE(tone_.empty());
    ASSERT_FALSE(still_.empty());
  }

  static Source sourceOf(const Bytes& bytes, const std::string& name, const std::string& mimeType,
                         OutputFormat format) {
    const ProbedSource probed = probeSource(test::mediaFile(name, bytes, mimeType));
    // The defaults are worked out from the probed facts first and the format is replaced
    // afterwards. Tests that depend on a certain trim set start and end themselves.
    Source source{{probed.facts, probed.file}, settingsForNewItem(probed.facts).settings, std::nullopt};
    source.settings.format = format;
    if (probed.image) source.stillPreview = probed.image->preview;
    return source;
  }
  static Source video(OutputFormat format) { return sourceOf(clip_, "clip.mp4", "video/mp4", format); }
  static Source tone(OutputFormat format) { return sourceOf(tone_, "tone.wav", "audio/wav", format); }
  static Source still(OutputFormat format) { return sourceOf(still_, "still.png", "image/png", format); }

  static PreviewResult preview(const Source& source, double position) {
    // The pointer refers into `source`, which outlives the call. Leaving out the last two
    // arguments means every section is measured and no earlier still is reused.
    return buildPreview(source.item, source.settings, position, CancelToken(),
                        source.stillPreview ? &*source.stillPreview : nullptr);
  }

  static nlohmann::json probed(const MediaFile& file) { return test::probe(*folder_, *file.bytes); }

  static std::unique_ptr<test::TestFolder> folder_;
  static Bytes clip_, tone_, still_;
};

std::unique_ptr<test::TestFolder> BuildPreview::folder_;
Bytes BuildPreview::clip_, BuildPreview::tone_, BuildPreview::still_;

Canvas pictureOf(const std::optional<MediaFile>& file) {
  // Throwing makes a missing picture fail the test with a message, where reading through an empty
  // optional would be undefined.
  if (!file || !file->bytes) throw std::runtime_error("no picture");
  return decodePicture(file->view());
}

// The colour in the middle of the left half and of the right half.
std::pair<Rgba, Rgba> halvesOf(const Canvas& picture) {
  // For a 16 × 8 picture this samples x = 4 and x = 12 at y = 4, well away from the middle edge,
  // where lossy formats blend the two colours.
  return {test::pixelAt(picture, picture.width() / 4, picture.height() / 2),
          test::pixelAt(picture, picture.width() * 3 / 4, picture.height() / 2)};
}

// ffprobe writes values such as the duration as JSON strings, while others arrive as plain
// numbers; both are accepted.
double number(const nlohmann::json& value) {
  return value.is_string() ? std::stod(value.get<std::string>()) : value.get<double>();
}

TEST_F(BuildPreview, VideoPlaysTwoSecondsFromThePositionWithTheFrameAtIt) {
  Source source = video(OutputFormat::mp4);
  source.settings.start = 0;
  source.settings.end = 6;
  // 2.5 s: the section 2.5–4.5 starts red and turns blue at 3 s.
  const PreviewResult result = preview(source, 2.5);
  ASSERT_FALSE(result.error) << *result.error;
  // The section begins at the position and runs 2 s, to 4.5, which still lies inside the 0–6 trim.
  EXPECT_EQ(result.start, 2.5);
  EXPECT_EQ(result.end, 4.5);
  EXPECT_FALSE(result.note);

  ASSERT_TRUE(result.clip);
  EXPECT_EQ(result.clip->mimeType, "video/mp4");
  const nlohmann::json clip = probed(*result.clip);
  ASSERT_EQ(clip["streams"].size(), 2u);
  EXPECT_EQ(clip["streams"][0]["codec_name"], "h264");
  EXPECT_EQ(clip["streams"][1]["codec_name"], "aac");
  // The tolerance leaves room for audio frames and container timing, which need not end exactly on
  // the 2 s mark.
  EXPECT_NEAR(number(clip["format"]["duration"]), 2, 0.1);

  const Canvas original = pictureOf(result.original);
  EXPECT_EQ(original.width(), 160);
  EXPECT_TRUE(test::near(test::pixelAt(original, 80, 60), kRed, 40));
  const Canvas output = pictureOf(result.output);
  EXPECT_EQ(output.width(), 160);
  EXPECT_EQ(output.height(), 120);
  // The output still is read from the encoded clip at position minus section start, here 2.5 − 2.5
  // = 0, its first frame. Red within 40 per channel allows for the loss in video coding.
  EXPECT_TRUE(test::near(test::pixelAt(output, 80, 60), kRed, 40)) << test::pixelAt(output, 80, 60);

  // The section and two more, scaled to 6 s: about three times the clip.
  ASSERT_TRUE(result.estimate);
  EXPECT_EQ(result.estimate->method, "Measured 3 encoded sections · approximate; scene complexity varies");
  EXPECT_EQ(result.estimate->low, result.estimate->high);
  const double clipBytes = static_cast<double>(result.clip->bytes->size());
  // 6 s of trim over a 2 s section predicts a factor of 3. The bounds are half and double that,
  // since the other sections may compress differently.
  EXPECT_GT(result.estimate->low, 1.5 * clipBytes);
  EXPECT_LT(result.estimate->low, 6 * clipBytes);
}

TEST_F(BuildPreview, TheFirstSectionAloneGivesAFirstEstimateAndTheSectionToRefineIt) {
  Source source = video(OutputFormat::mp4);
  source.settings.start = 0;
  source.settings.end = 6;
  const PreviewResult first = buildPreview(source.item, source.settings, 2.5, CancelToken(), nullptr,
                                           PreviewSections::first);
  ASSERT_FALSE(first.error) << *first.error;
  ASSERT_TRUE(first.estimate);
  EXPECT_EQ(first.estimate->method, "Measured 1 encoded section · approximate; scene complexity varies");
  ASSERT_TRUE(first.firstSection);
  EXPECT_EQ(first.firstSection->start, 2.5);
  EXPECT_EQ(first.firstSection->end, 4.5);
  // Measuring the remaining sections afterwards must give the same estimate as measuring them
  // within the preview, so a caller can show the quick figure first and replace it without ending
  // up elsewhere.
  EXPECT_EQ(measuredEstimate(source.item, source.settings, *first.firstSection, CancelToken()),
            preview(source, 2.5).estimate);

  // A trim encoded whole has nothing left to measure.
  source.settings.end = 3;
  // With the trim cut to 0–3 s the previewed section is the whole output, so its size is already
  // final and no section is handed back.
  EXPECT_FALSE(buildPreview(source.item, source.settings, 1, CancelToken(), nullptr, PreviewSections::first).firstSection);
}

TEST_F(BuildPreview, AnOriginalDrawnAtTheSameTimeIsShownAgain) {
  Source source = video(OutputFormat::mp4);
  source.settings.start = 0;
  source.settings.end = 6;
  const PreviewResult first = preview(source, 2.5);
  ASSERT_TRUE(first.original);
  // originalAt records the time the still was taken at. buildPreview reuses a drawn still on exact
  // equality with that time, so the recorded value has to be passed back unchanged.
  ASSERT_EQ(first.originalAt, 2.5);

  // A settings change at the same position: the drawn still, not a new one.
  const SourceStill drawn{*first.originalAt, *first.original};
  // Quality affects the output but not the source's own frame, so the still drawn before the
  // change remains right.
  source.settings.quality = 40;
  const PreviewResult again =
      buildPreview(source.item, source.settings, 2.5, CancelToken(), nullptr, PreviewSections::first, &drawn);
  ASSERT_TRUE(again.original);
  // This compares the shared pointers, not the contents: a still drawn afresh with identical bytes
  // would fail here.
  EXPECT_EQ(again.original->bytes, first.original->bytes);

  // Elsewhere the source is drawn at the new position: blue after 3 s.
  const PreviewResult later =
      buildPreview(source.item, source.settings, 3.5, CancelToken(), nullptr, PreviewSections::first, &drawn);
  ASSERT_TRUE(later.original);
  EXPECT_NE(later.original->bytes, first.original->bytes);
  // A different buffer alone would not prove a new time; the blue pixel shows that the frame
  // really comes from 3.5 s.
  EXPECT_TRUE(test::near(test::pixelAt(pictureOf(later.original), 80, 60), kBlue, 40));
}

TEST_F(BuildPreview, ShortVideoTrimIsEncodedWholeOnce) {
  Source source = video(OutputFormat::mp4);
  source.settings.start = 1;
  source.settings.end = 4;
  const PreviewResult result = preview(source, 3.5);
  ASSERT_FALSE(result.error) << *result.error;
  // The position is 3.5, yet the section starts at 1: a trim this short is encoded whole instead
  // of from the position onwards. Starting at 3.5 would leave just 0.5 s to play.
  EXPECT_EQ(result.start, 1);
  EXPECT_EQ(result.end, 4);
  ASSERT_TRUE(result.clip);
  EXPECT_NEAR(number(probed(*result.clip)["format"]["duration"]), 3, 0.1);
  const double clipBytes = static_cast<double>(result.clip->bytes->size());
  // Nothing is scaled when the clip is the entire output, so low and high both equal its byte
  // count.
  EXPECT_EQ(result.estimate, (SizeEstimate{clipBytes, clipBytes, kFullClipMethod}));
  // 2.5 s into the clip: blue.
  EXPECT_TRUE(test::near(test::pixelAt(pictureOf(result.output), 80, 60), kBlue, 40));
}

TEST_F(BuildPreview, FailuresComeBackAsTheErrorBesideTheOriginal) {
  // A trim of 0.005 s is below the 0.01 s that previewVideoClip requires, so it is refused before
  // anything is encoded.
  Source tiny = video(OutputFormat::mp4);
  tiny.settings.start = 1;
  tiny.settings.end = 1.005;
  // The limit is judged on the trim in the settings, so a 16 s end is refused although the clip
  // itself lasts 6 s.
  Source longGif = video(OutputFormat::gif);
  longGif.settings.end = 16;
  Source manyGifFrames = video(OutputFormat::gif);
  manyGifFrames.settings.gifFps = 30;
  // 10.01 s × 30 fps is 300.3, which rounds up to one frame over the limit while the duration
  // stays well under 15 s. This case therefore tests the frame count alone.
  manyGifFrames.settings.end = 10.01;  // 301 frames
  Source oddSize = video(OutputFormat::mp4);
  oddSize.settings.resizeMode = "both";
  oddSize.settings.width = 161;
  oddSize.settings.height = 120;
  // frameTimeOf throws for 7 s in a 6 s source. buildPreview keeps that refusal, leaves the
  // still's time at the position and skips the output.
  Source lateFrame = video(OutputFormat::png);
  lateFrame.settings.framePosition = "time";
  lateFrame.settings.frameTime = 7;

  struct Case {
    const char* name;
    const Source& source;
    std::string error;
  };
  const Case cases[] = {
      {"trim shorter than 0.01 s", tiny, "Choose a preview position before the trim end."},
      {"gif over 15 s", longGif, "GIF exports support up to 15 seconds and 300 frames; shorten the trim or reduce FPS."},
      {"gif over 300 frames", manyGifFrames,
       "GIF exports support up to 15 seconds and 300 frames; shorten the trim or reduce FPS."},
      {"the dispatcher's own refusal", oddSize, "Video dimensions must be even numbers."},
      // The frame choice is refused; the original still shows at the position.
      {"frame time past the source", lateFrame, "Choose a frame time within the source video."},
  };
  for (const Case& c : cases) {
    const PreviewResult result = preview(c.source, 1);
    ASSERT_TRUE(result.error) << c.name;
    EXPECT_EQ(*result.error, c.error) << c.name;
    // pictureOf throws when there is no original, so this line also proves that one came back; 160
    // is the clip's own width.
    EXPECT_EQ(pictureOf(result.original).width(), 160) << c.name;
    // A failed preview is built anew with just the original, its time and the error, so parts
    // finished before the failure must not appear here.
    EXPECT_FALSE(result.output || result.clip || result.estimate || result.start || result.note) << c.name;
  }
}

TEST_F(BuildPreview, CancellationIsPassedOn) {
  const Source source = video(OutputFormat::webm);
  CancelToken raised;
  raised.cancel();
  // Other failures are turned into `error`, but a cancellation has to leave buildPreview as an
  // exception, so that the caller does not show it as a message.
  EXPECT_THROW(buildPreview(source.item, source.settings, 1, raised), Cancelled);
}

TEST_F(BuildPreview, GifPlaysOneSecondAndShowsTheFrameAtThePosition) {
  Source source = video(OutputFormat::gif);
  source.settings.start = 0;
  source.settings.end = 6;
  const PreviewResult result = preview(source, 2.5);
  ASSERT_FALSE(result.error) << *result.error;
  // GIF sections last 1 s, so 2.5 leads to 3.5. The section turns blue at 3 s, but the still must
  // be red because it comes from a separate short GIF starting at the position.
  EXPECT_EQ(result.start, 2.5);
  EXPECT_EQ(result.end, 3.5);
  ASSERT_TRUE(result.clip);
  EXPECT_EQ(result.clip->mimeType, "image/gif");
  const GifSource clip(result.clip->view(), true);
  EXPECT_EQ(clip.frameCount(), 10);  // 1 s at 10 frames per second
  EXPECT_NEAR(clip.duration(), 1, 0.01);

  const Canvas output = pictureOf(result.output);
  EXPECT_EQ(output.width(), 160);
  EXPECT_TRUE(test::near(test::pixelAt(output, 80, 60), kRed, 40)) << test::pixelAt(output, 80, 60);
  ASSERT_TRUE(result.estimate);
  EXPECT_EQ(result.estimate->method, "Measured 3 encoded sections · approximate; scene complexity varies");
}

// Picture and sound layers name files that travel beside the source; the
// preview draws and mixes them as the export does, for every output kind.
TEST_F(BuildPreview, PictureAndSoundLayersAreInThePreview) {
  auto files = std::make_shared<LayerFiles>();
  // The key in byId has to match the `id` inside the layer's `file` object; that is how a layer
  // finds its bytes.
  files->byId["logo"] = test::mediaFile("logo.png", still_, "image/png");
  files->byId["tone"] = test::mediaFile("tone.wav", tone_, "audio/wav");
  const nlohmann::json logo = {{"kind", "image"}, {"start", 0}, {"end", 6}, {"anchor", "middle-center"},
                               {"padding", 0}, {"opacity", 1}, {"width", 100},
                               {"file", {{"id", "logo"}, {"name", "logo.png"}}}};
  const nlohmann::json music = {{"kind", "audio"}, {"start", 0}, {"end", 6}, {"offset", 0}, {"mode", "replace"},
                                {"gain", 1}, {"file", {{"id", "tone"}, {"name", "tone.wav"}}}};
  for (OutputFormat format : {OutputFormat::mp4, OutputFormat::gif, OutputFormat::png}) {
    Source source = video(format);
    // One set of files serves the sources of all three formats through the shared pointer, so
    // nothing may change it during the loop.
    source.item.layerFiles = files;
    source.settings.start = 0;
    source.settings.end = 6;
    // The sound layer goes on the MP4 alone, since an audio layer on a picture output is refused
    // by the dispatcher.
    source.settings.layers = format == OutputFormat::mp4 ? std::vector<nlohmann::json>{logo, music}
                                                         : std::vector<nlohmann::json>{logo};
    const PreviewResult result = preview(source, 1);
    ASSERT_FALSE(result.error) << formatKey(format) << ": " << *result.error;
    ASSERT_TRUE(result.estimate) << formatKey(format);
    // The picture covers the frame: its halves, not the clip's red, are shown.
    const auto [left, right] = halvesOf(pictureOf(result.output));
    // At 1 s the clip is plain red, so without the layer both samples would match. A difference
    // above the tolerance means the two-coloured logo was drawn.
    EXPECT_FALSE(test::near(left, right, 40)) << formatKey(format) << left << right;
  }
}

TEST_F(BuildPreview, AudioPlaysTheEncodedSectionOpusAsPcm) {
  // The type and codec are those of the clip to be played, which for Opus differ from the
  // export's: the encoded section is decoded again into a WAV.
  struct Case {
    OutputFormat format;
    const char* mimeType;
    const char* codec;
    const char* note;
  };
  const Case cases[] = {
      {OutputFormat::mp3, "audio/mpeg", "mp3", "Audio output only · no video track. Play to hear the encoded output."},
      {OutputFormat::ogg, "audio/wav", "pcm_s16le",
       "Audio output only · no video track. Opus preview plays decoded encoded output as PCM for browser "
       "compatibility."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(formatKey(c.format));
    Source source = tone(c.format);
    source.settings.start = 0;
    source.settings.end = 12;
    const PreviewResult result = preview(source, 3);
    ASSERT_FALSE(result.error) << *result.error;
    EXPECT_EQ(result.start, 3);
    // Audio sections last 5 s: from 3 to 8 within the 12 s tone.
    EXPECT_EQ(result.end, 8);
    EXPECT_EQ(result.note, c.note);
    EXPECT_FALSE(result.original || result.output);  // no picture
    ASSERT_TRUE(result.clip);
    EXPECT_EQ(result.clip->mimeType, c.mimeType);
    const nlohmann::json clip = probed(*result.clip);
    ASSERT_EQ(clip["streams"].size(), 1u);
    EXPECT_EQ(clip["streams"][0]["codec_name"], c.codec);
    EXPECT_NEAR(number(clip["format"]["duration"]), 5, 0.1);
    ASSERT_TRUE(result.estimate);
    EXPECT_EQ(result.estimate->method, "Measured 3 encoded sections · approximate; scene complexity varies");
  }
}

TEST_F(BuildPreview, StillImageToAPictureIsTheExportItself) {
  struct Case {
    OutputFormat format;
    const char* outputType;
    // PNG is lossless, so its colours must match exactly; the other formats get a margin of 60.
    int tolerance;
  };
  const Case cases[] = {
      {OutputFormat::png, "image/png", 0},
      {OutputFormat::jpg, "image/jpeg", 60},
      {OutputFormat::webp, "image/webp", 60},
      {OutputFormat::avif, "image/png", 60},  // shown as a PNG of the decoded AVIF
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(formatKey(c.format));
    const Source source = still(c.format);
    ASSERT_TRUE(source.stillPreview);
    // The real export, made separately, is what both the estimate and the shown bytes are measured
    // against.
    const ConversionResult exported = convertItem(source.item, source.settings);
    const PreviewResult result = preview(source, 0);
    ASSERT_FALSE(result.error) << *result.error;
    // The still's own preview file is the original, not a redrawn copy.
    ASSERT_TRUE(result.original);
    // Pointer equality again: the preview must hand on the very buffer it was given.
    EXPECT_EQ(result.original->bytes, source.stillPreview->bytes);
    const double bytes = static_cast<double>(exported.bytes);
    // The estimate follows the exported bytes even for AVIF, where the picture shown is a PNG of
    // another size.
    EXPECT_EQ(result.estimate, (SizeEstimate{bytes, bytes, kImageMethod}));
    ASSERT_TRUE(result.output);
    EXPECT_EQ(result.output->mimeType, c.outputType);
    if (c.format != OutputFormat::avif) {
      EXPECT_EQ(*result.output->bytes, *exported.blob);
    }
    const Canvas output = pictureOf(result.output);
    EXPECT_EQ(output.width(), 16);
    EXPECT_EQ(output.height(), 8);
    const auto [left, right] = halvesOf(output);
    EXPECT_TRUE(test::near(left, kRed, c.tolerance)) << left;
    EXPECT_TRUE(test::near(right, kBlue, c.tolerance)) << right;
    EXPECT_FALSE(result.clip || result.start);
  }
}

TEST_F(BuildPreview, IconShowsItsLargestPictureAndIsExact) {
  Source source = still(OutputFormat::ico);
  // The whole icon is encoded, so the estimate counts both sizes, while the still shows just the
  // 32-pixel one. Its square shape comes from the icon and not from the 16 × 8 source.
  source.settings.iconSizes = std::vector<double>{16, 32};
  const ConversionResult exported = convertItem(source.item, source.settings);
  const PreviewResult result = preview(source, 0);
  ASSERT_FALSE(result.error) << *result.error;
  const double bytes = static_cast<double>(exported.bytes);
  EXPECT_EQ(result.estimate, (SizeEstimate{bytes, bytes, kIconMethod}));
  ASSERT_TRUE(result.output);
  EXPECT_EQ(result.output->mimeType, "image/png");
  const Canvas output = pictureOf(result.output);
  EXPECT_EQ(output.width(), 32);
  EXPECT_EQ(output.height(), 32);
}

TEST_F(BuildPreview, FramesOfAVideoAsPictures) {
  // A sequence: the frame at the position, counted over the trim's frames.
  Source sequence = video(OutputFormat::png);
  sequence.settings.imageMode = "sequence";
  sequence.settings.sequenceFps = 2;
  sequence.settings.start = 0;
  sequence.settings.end = 5;  // 10 frames
  const PreviewResult sampled = preview(sequence, 4);
  ASSERT_FALSE(sampled.error) << *sampled.error;
  ASSERT_TRUE(sampled.output);
  // A PNG frame is shown exactly as it was encoded, so the size of the output is the size of one
  // frame: 2 fps × 5 s = 10 frames, and the estimate is ten times that.
  const double frameBytes = static_cast<double>(sampled.output->bytes->size());
  EXPECT_EQ(sampled.estimate, (SizeEstimate{10 * frameBytes, 10 * frameBytes, kSequenceMethod}));
  EXPECT_TRUE(test::near(test::pixelAt(pictureOf(sampled.output), 80, 60), kBlue, 40));

  // One frame chosen by time: both stills come from 1 s, not the position.
  Source single = video(OutputFormat::png);
  single.settings.framePosition = "time";
  // 1 s is red and the preview position, 4 s, is blue. Two red stills therefore show that the
  // chosen frame time replaced the position for the original as well as the output.
  single.settings.frameTime = 1;
  const ConversionResult exported = convertItem(single.item, single.settings);
  const PreviewResult chosen = preview(single, 4);
  ASSERT_FALSE(chosen.error) << *chosen.error;
  const double bytes = static_cast<double>(exported.bytes);
  EXPECT_EQ(chosen.estimate, (SizeEstimate{bytes, bytes, kSelectedFrameMethod}));
  EXPECT_TRUE(test::near(test::pixelAt(pictureOf(chosen.output), 80, 60), kRed, 40));
  EXPECT_TRUE(test::near(test::pixelAt(pictureOf(chosen.original), 80, 60), kRed, 40));
  EXPECT_FALSE(chosen.clip || chosen.start);
}

}  // namespace
}  // namespace corvelo
