/*
 * Runs whole joins on media generated by ffmpeg and checks the results from outside. Sources makes
 * and probes the items, joinMedia, encodeVisualClip or combineImages produces bytes, and those are
 * written back to the same folder for ffprobe, colour sampling and loudness measurements. Limits
 * are tested with fake items that hold no real media. Lossy formats are judged with tolerances,
 * and frames are sampled close to the boundaries, where timing errors would show.
 */
#include "engine/join/join_media.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "engine/failure.hpp"
#include "engine/join/test_join.hpp"
#include "engine/gif/gif_source.hpp"
#include "engine/gif/test_gif_bytes.hpp"
#include "engine/probe/source_probe.hpp"
#include "engine/probe/test_media.hpp"
#include "engine/settings/default_settings.hpp"

namespace corvelo {
namespace {

using json = nlohmann::json;

// Media made by ffmpeg in a folder of their own, probed as the workspace
// probes added files.
struct Sources {
  test::TestFolder folder;

  JoinItem add(const std::string& name, const std::string& arguments) {
    const Bytes bytes = test::makeMedia(folder, name, arguments);
    return item(name, bytes);
  }
  // The facts and starting settings come from probing the bytes, as for an added file, so a test
  // changes only what it is about. No layer files are attached.
  JoinItem item(const std::string& name, const Bytes& bytes) {
    const ProbedSource probed = probeSource(test::mediaFile(name, bytes));
    return JoinItem{{probed.facts, probed.file, nullptr}, settingsForNewItem(probed.facts, probed.notice).settings};
  }
  // A clip of one colour, with a 440 Hz tone or without sound.
  JoinItem clip(const std::string& name, const char* colour, const char* size, int fps, double seconds, bool tone) {
    const std::string d = std::to_string(seconds);
    std::string arguments = "-f lavfi -i color=" + std::string(colour) + ":size=" + size + ":rate=" + std::to_string(fps) +
                            ":duration=" + d;
    // The tone's input has to follow the colour input and come before the output options, because
    // ffmpeg applies options by position.
    if (tone) arguments += " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" + d + " -c:a aac";
    return add(name, arguments + " -c:v libx264 -pix_fmt yuv420p -shortest");
  }
  // Without `seconds` the still has no duration of its own and takes the one given to the join or
  // slideshow.
  JoinItem still(const std::string& name, const char* colour, const char* size, std::optional<double> seconds) {
    JoinItem item = add(name, "-f lavfi -i color=" + std::string(colour) + ":size=" + size + " -frames:v 1");
    item.source.facts.sequenceSeconds = seconds;
    return item;
  }
  std::string write(const ConversionResult& result, const std::string& name) const {
    test::writeBytes(folder / name, *result.blob);
    return folder / name;
  }
};

using test::joinFailureOf;

// Mean red, green and blue of the first frame starting at or after `seconds`,
// over the whole picture.
std::array<double, 3> colourAt(const std::string& path, double seconds) {
  // The select filter drops frames before `seconds`, and one frame leaves as raw RGB, so byte i
  // belongs to channel i % 3. The comma is escaped because a bare one would end the filter.
  const std::string raw = test::runOutput("ffmpeg -nostdin -v error -i '" + path + "' -vf select='gte(t\\," +
                                          std::to_string(seconds) + ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
  std::array<double, 3> sum{};
  for (std::size_t i = 0; i < raw.size(); ++i) sum[i % 3] += static_cast<unsigned char>(raw[i]);
  // The max avoids dividing by zero. Empty output gives a mean of 0 in each channel, which
  // dominantAt reports as 'k'.
  for (double& channel : sum) channel /= std::max<std::size_t>(1, raw.size() / 3);
  return sum;
}

// Which of red, green, blue or black that frame mostly is.
char dominantAt(const std::string& path, double seconds) {
  // The limits leave room for lossy coding and for bars around a picture. Green needs only 100, so
  // a padded green still counts as green; a frame that fits no colour gives '?', which fails the
  // comparison.
  const auto c = colourAt(path, seconds);
  if (c[0] > 150 && c[1] < 80 && c[2] < 80) return 'r';
  if (c[1] > 100 && c[0] < 80 && c[2] < 80) return 'g';
  if (c[2] > 150 && c[0] < 80 && c[1] < 80) return 'b';
  if (c[0] < 30 && c[1] < 30 && c[2] < 30) return 'k';
  return '?';
}

double durationOf(const std::string& path) {
  return std::stod(test::ffprobe(path, "format=duration")["format"]["duration"].get<std::string>());
}

// A red 1 s clip with a tone (30 fps, 320 × 240), a green still for 0.5 s
// (a 200 × 100 picture, so padded) and a silent blue 1 s clip at 24 fps of
// another size: the boundaries fall at 1 s and 1.5 s.
TEST(JoinMedia, JoinsMixedItemsEndToEndOnOneCanvas) {
  Sources sources;
  const std::vector<JoinItem> items = {sources.clip("red.mp4", "red", "320x240", 30, 1, true),
                                       sources.still("green.png", "0x00ff00", "200x100", 0.5),
                                       sources.clip("blue.mp4", "blue", "160x90", 24, 1, false)};
  double progress = 0;
  const ConversionResult result = joinMedia(items, "mp4", [&](double p) { progress = p; }, CancelToken());
  EXPECT_EQ(result.mimeType, "video/mp4");
  // Exact equality holds because the last report divides the whole joined length by itself.
  EXPECT_EQ(progress, 1);
  const std::string path = sources.write(result, "joined.mp4");

  const json probe = test::ffprobe(path, "stream=codec_name,width,height,sample_rate,channels,avg_frame_rate");
  // One audible item is enough for a sound stream over the whole join, though the other two are
  // silent.
  ASSERT_EQ(probe["streams"].size(), 2u);
  EXPECT_EQ(probe["streams"][0]["codec_name"], "h264");
  EXPECT_EQ(probe["streams"][0]["width"], 320);  // the first video's size
  EXPECT_EQ(probe["streams"][0]["height"], 240);
  EXPECT_EQ(probe["streams"][0]["avg_frame_rate"], "30/1");
  EXPECT_EQ(probe["streams"][1]["codec_name"], "aac");
  EXPECT_EQ(probe["streams"][1]["sample_rate"], "48000");
  EXPECT_EQ(probe["streams"][1]["channels"], 2);
  EXPECT_NEAR(durationOf(path), 2.5, 0.1);

  // Frames just before and after each boundary.
  EXPECT_EQ(dominantAt(path, 0.95), 'r');
  EXPECT_EQ(dominantAt(path, 1.02), 'g');
  EXPECT_EQ(dominantAt(path, 1.45), 'g');
  EXPECT_EQ(dominantAt(path, 1.52), 'b');
  EXPECT_EQ(dominantAt(path, 2.45), 'b');
  // The still keeps its proportions: black bars above and below the green.
  const auto top = colourAt(path, 1.2);
  EXPECT_LT(top[1], 200);  // green mixed with the bars

  // The tone sounds under the red clip only; the still and the silent clip are silent.
  EXPECT_GT(test::loudness(path, 0.2, 0.9), 0.05);
  EXPECT_LT(test::loudness(path, 1.1, 1.4), 0.005);
  EXPECT_LT(test::loudness(path, 1.6, 2.4), 0.005);
}

TEST(JoinMedia, LimitsFailBeforeAnythingIsDecoded) {
  // Items whose bytes are not media at all: any decoding would fail otherwise.
  const auto fake = [](const char* name, SourceKind kind, double duration) {
    // The facts describe a believable item while the file is 100 equal bytes. A check that ran
    // only after decoding would give a different sentence and fail the comparison.
    JoinItem item;
    item.source.facts.kind = kind;
    item.source.facts.duration = duration;
    item.source.facts.width = kind == SourceKind::audio ? 0 : 320;
    item.source.facts.height = kind == SourceKind::audio ? 0 : 240;
    item.source.facts.audio = kind != SourceKind::image;
    item.source.facts.inputFormat = "MP4";
    item.source.file = test::mediaFile(name, Bytes(100, 7));
    item.settings.start = 0;
    item.settings.end = duration;
    item.settings.gifFps = 25;
    return item;
  };
  // Two items of 30.5 s make 61 s, just over the 60 s allowed for video.
  const JoinItem video = fake("a.mp4", SourceKind::video, 30.5);
  const JoinItem sound = fake("b.wav", SourceKind::audio, 30.5);
  const CancelToken signal;
  EXPECT_EQ(joinFailureOf([&] { joinMedia({video}, "mp4", nullptr, signal); }), "Select 2–30 video, audio, or image files.");
  EXPECT_EQ(joinFailureOf([&] { joinMedia(std::vector<JoinItem>(31, sound), "wav", nullptr, signal); }),
            "Select 2–30 video, audio, or image files.");
  EXPECT_EQ(joinFailureOf([&] { joinMedia({sound, sound}, "mp4", nullptr, signal); }),
            "Select at least one video or image for video output.");
  EXPECT_EQ(joinFailureOf([&] { joinMedia({video, sound}, "mp4", nullptr, signal); }),
            "Join up to 60 seconds total for MP4 output.");
  // The window cuts 61 s down to 15, so the length is not what fails: 15 s at the items' 25 fps is
  // 375 frames.
  EXPECT_EQ(joinFailureOf([&] { joinMedia({video, sound}, "gif", nullptr, signal, kJoinByteBudget, 1920, 1,
                                      JoinOptions{.window = JoinWindow{0, 15}}); }),
            "GIF exports are limited to 300 frames. Shorten the trim or lower the frame rate.");
  JoinOptions fast;
  fast.fps = 31;
  EXPECT_EQ(joinFailureOf([&] { joinMedia({video, sound}, "mp4", nullptr, signal, kJoinByteBudget, 1920, 1, fast); }),
            "Frame rate must be an integer from 1 to 30.");
  // Short items from here on: 2 + 2 s passes the length check, so the later checks are reached.
  JoinItem quiet = fake("c.mp4", SourceKind::video, 2);
  quiet.source.facts.audio = false;
  EXPECT_EQ(joinFailureOf([&] { joinMedia({quiet, quiet}, "wav", nullptr, signal); }),
            "The selection contains no audible tracks.");
  JoinOptions wide;
  // A given frame is used as it is, with no scaling into the limits, so a width of 1922 reaches
  // the canvas check.
  wide.frame = OutputGeometry{1922, 1080, "contain"};
  EXPECT_EQ(joinFailureOf([&] { joinMedia({quiet, quiet}, "mp4", nullptr, signal, kJoinByteBudget, 1920, 1, wide); }),
            "Choose even video dimensions up to 1920px and 2 megapixels.");
  JoinItem edited = quiet;
  // The edit sits on the first item only, and the sentence has to name that item's file.
  edited.settings.colorEdit = json{{"mode", "replace"}, {"source", "#ffffff"}};
  EXPECT_EQ(joinFailureOf([&] { joinMedia({edited, quiet}, "mp4", nullptr, signal); }),
            "Reset color replacement on c.mp4 before joining.");
}

TEST(JoinMedia, DamagedItemInTheMiddleNamesItselfAndGivesNothing) {
  Sources sources;
  JoinItem broken = sources.clip("broken.mp4", "red", "320x240", 30, 1, false);
  // Works on a copy, since the file's bytes are held by a shared pointer. The facts were probed
  // before the damage and still look sound, so the fault comes out only when the join reads the
  // item.
  auto damaged = std::make_shared<Bytes>(*broken.source.file.bytes);
  std::fill(damaged->begin() + 16, damaged->end(), 0x55);  // only the first box survives
  broken.source.file.bytes = damaged;
  const std::vector<JoinItem> items = {sources.clip("red.mp4", "red", "320x240", 30, 1, false), broken,
                                       sources.clip("blue.mp4", "blue", "320x240", 30, 1, false)};
  EXPECT_EQ(joinFailureOf([&] { joinMedia(items, "mp4", nullptr, CancelToken()); }),
            "No video frames decoded from broken.mp4.");
}

TEST(JoinMedia, SoundOfDifferentRatesAndLayoutsLinesUp) {
  Sources sources;
  // 1 s of a mono 8 kHz tone, 1 s of stereo 48 kHz silence, 1 s of a stereo 48 kHz tone.
  const std::vector<JoinItem> items = {
      sources.add("low.wav", "-f lavfi -i sine=frequency=300:sample_rate=8000:duration=1 -ac 1"),
      sources.add("quiet.wav", "-f lavfi -i anullsrc=r=48000:cl=stereo -t 1"),
      sources.add("high.ogg", "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 -ac 2 -c:a libopus")};
  // The three formats take different ways through the join: "mp3" is first joined as WAV and then
  // encoded. The quiet middle second shows whether resampling the 8 kHz item shifted what follows
  // it.
  for (const char* format : {"wav", "m4a", "mp3"}) {
    SCOPED_TRACE(format);
    const ConversionResult result = joinMedia(items, format, nullptr, CancelToken());
    const std::string path = sources.write(result, std::string("sound.") + format);
    const json probe = test::ffprobe(path, "stream=sample_rate,channels");
    // Stereo comes out even though the first item is mono.
    EXPECT_EQ(probe["streams"][0]["channels"], 2);
    EXPECT_NEAR(durationOf(path), 3, 0.1);
    EXPECT_GT(test::loudness(path, 0.1, 0.9), 0.05);
    EXPECT_LT(test::loudness(path, 1.1, 1.9), 0.005);
    EXPECT_GT(test::loudness(path, 2.1, 2.9), 0.05);
  }
  // Surround sound is refused with the mixer's sentence, and nothing is made.
  const JoinItem surround =
      sources.add("surround.wav", "-f lavfi -i sine=frequency=300:sample_rate=48000:duration=1 -ac 6");
  // The first item is a good mono file, so the six-channel one alone causes the refusal.
  EXPECT_EQ(joinFailureOf([&] { joinMedia({items[0], surround}, "wav", nullptr, CancelToken()); }),
            "Surround audio mixing is not implemented; use mono or stereo sources.");
}

// Frame delays of a GIF in hundredths, read by our own reader.
std::vector<int> delaysOf(const Bytes& gif) {
  const GifSource source(std::span<const std::uint8_t>(gif), true);
  std::vector<int> delays;
  double previous = 0;
  // frameEnds holds running totals, so each delay is the difference from the end before: 0.03,
  // 0.07 and 0.10 s give 3, 4 and 3.
  for (double end : source.frameEnds()) {
    delays.push_back(static_cast<int>(std::lround((end - previous) * 100)));
    previous = end;
  }
  return delays;
}

TEST(JoinMedia, GifJoinAt30FramesPerSecondAlternatesDelaysToKeepTime) {
  Sources sources;
  std::vector<JoinItem> items = {sources.still("a.png", "red", "64x48", 0.5), sources.still("b.png", "blue", "64x48", 0.5)};
  // Set on the first item only, because without options.gif the join takes its GIF settings from
  // there.
  items[0].settings.gifFps = 30;
  const ConversionResult result = joinMedia(items, "gif", nullptr, CancelToken());
  EXPECT_EQ(result.mimeType, "image/gif");
  const std::vector<int> delays = delaysOf(*result.blob);
  // Each still lasts 0.5 s, which is 15 frames at 30 fps, so two of them give 30.
  ASSERT_EQ(delays.size(), 30u);
  int total = 0;
  for (std::size_t i = 0; i < delays.size(); ++i) {
    // A frame lasts 3.33 hundredths, which a GIF cannot store, so delays of 3 and 4 have to mix.
    // The sum of 100 shows that the rounding does not drift.
    EXPECT_TRUE(delays[i] == 3 || delays[i] == 4) << i;
    total += delays[i];
  }
  EXPECT_EQ(total, 100);
  EXPECT_EQ(delays[0] + delays[1] + delays[2], 10);  // 0.1 s after three frames
  const std::string path = sources.write(result, "joined.gif");
  EXPECT_NEAR(durationOf(path), 1, 0.02);
  EXPECT_EQ(dominantAt(path, 0.45), 'r');
  EXPECT_EQ(dominantAt(path, 0.55), 'b');
}

// A 16 × 16 GIF of red, green and blue frames shown for 0.1, 0.2 and 0.3 s.
Bytes threeColourGif(int first, int second, int third) {
  // The frame index doubles as the palette index, and 256 indices fill the 16 × 16 picture. Delays
  // are given in hundredths of a second.
  test::TestGifBuilder gif(16, 16, {0xFF0000, 0x00FF00, 0x0000FF, 0x000000});
  for (const auto& [index, delay] : {std::pair{0, first}, {1, second}, {2, third}}) {
    test::TestGifFrame frame;
    frame.width = 16;
    frame.height = 16;
    frame.indices.assign(256, static_cast<std::uint8_t>(index));
    frame.delay = delay;
    gif.frame(frame);
  }
  return gif.finish();
}

TEST(JoinMedia, AnimatedGifBecomesAClipTimedByItsDelays) {
  Sources sources;
  JoinItem gif = sources.item("colours.gif", threeColourGif(10, 20, 30));
  // Animated GIFs are probed as video, so this item follows the video rules and not those for
  // stills.
  ASSERT_EQ(gif.source.facts.kind, SourceKind::video);
  gif.settings.format = OutputFormat::mp4;
  gif.settings.resizeMode = "both";
  gif.settings.width = 64;
  gif.settings.height = 64;
  const ConversionResult result = encodeVisualClip(gif.source, gif.settings, nullptr, CancelToken());
  const std::string path = sources.write(result, "colours.mp4");
  EXPECT_NEAR(durationOf(path), 0.6, 0.05);
  const json frames = test::ffprobe(path, "frame=pts_time");
  EXPECT_EQ(frames["frames"].size(), 18u);  // 0.6 s at 30 frames per second
  // The frames just before and at each change of colour (frames start every 1/30 s).
  EXPECT_EQ(dominantAt(path, 0.06), 'r');
  EXPECT_EQ(dominantAt(path, 0.1), 'g');
  EXPECT_EQ(dominantAt(path, 0.26), 'g');
  EXPECT_EQ(dominantAt(path, 0.3), 'b');
  EXPECT_EQ(dominantAt(path, 0.56), 'b');

  // Delays of 0 are shown as browsers show them, for 0.1 s each.
  JoinItem zero = sources.item("zero.gif", threeColourGif(0, 0, 0));
  zero.settings.format = OutputFormat::webm;
  const ConversionResult fast = encodeVisualClip(zero.source, zero.settings, nullptr, CancelToken());
  EXPECT_EQ(fast.mimeType, "video/webm");
  // The length is compared with the probed duration, so the probe and the encoder have to agree on
  // how long a zero delay lasts.
  EXPECT_NEAR(durationOf(sources.write(fast, "zero.webm")), zero.source.facts.duration, 0.05);
}

TEST(JoinMedia, StillImageClipLastsItsDurationAtItsOutputSize) {
  Sources sources;
  JoinItem photo = sources.still("photo.png", "0x00ff00", "4000x3000", 2);
  photo.settings.format = OutputFormat::mp4;
  // The original 4000 × 3000 is refused, not shrunk: a clip uses the size its settings ask for.
  // With the width set to 1600, the height follows as 1200.
  photo.settings.resizeMode = "original";
  EXPECT_EQ(joinFailureOf([&] { encodeVisualClip(photo.source, photo.settings, nullptr, CancelToken()); }),
            "Choose even video dimensions up to 1920px and 2 megapixels.");
  photo.settings.resizeMode = "width";
  photo.settings.width = 1600;
  const ConversionResult result = encodeVisualClip(photo.source, photo.settings, nullptr, CancelToken());
  const std::string path = sources.write(result, "photo.mp4");
  const json probe = test::ffprobe(path, "stream=width,height");
  EXPECT_EQ(probe["streams"][0]["width"], 1600);
  EXPECT_EQ(probe["streams"][0]["height"], 1200);
  EXPECT_NEAR(durationOf(path), 2, 0.1);
  EXPECT_EQ(dominantAt(path, 1.9), 'g');
  // The same item and size worked as MP4, so the refusal comes from the format alone.
  photo.settings.format = OutputFormat::gif;
  EXPECT_EQ(joinFailureOf([&] { encodeVisualClip(photo.source, photo.settings, nullptr, CancelToken()); }),
            "Choose MP4 or WebM output.");
}

TEST(CombineImages, ShowsEachImageForItsOwnDuration) {
  Sources sources;
  // The first image has its own 0.25 s; the second has none and takes options.seconds, so the
  // total is 0.25 + 1.5 = 1.75 s.
  const std::vector<JoinItem> items = {sources.still("a.png", "red", "300x200", 0.25),
                                       sources.still("b.png", "blue", "100x100", std::nullopt)};
  SlideshowOptions options;
  options.width = 120;
  options.height = 80;
  options.seconds = 1.5;
  const SlideshowResult result = combineImages(items, options, nullptr, CancelToken());
  EXPECT_DOUBLE_EQ(result.duration, 1.75);
  // One frame per image, held for its full time, although the options' 10 fps would allow many
  // more.
  EXPECT_EQ(delaysOf(*result.output.blob), (std::vector<int>{25, 150}));
  const std::string path = sources.write(result.output, "slides.gif");
  const json probe = test::ffprobe(path, "stream=width,height");
  EXPECT_EQ(probe["streams"][0]["width"], 120);
  EXPECT_EQ(dominantAt(path, 0), 'r');
  const auto second = colourAt(path, 0.25);  // blue in the middle, white bars at the sides
  EXPECT_GT(second[2], 200);
  // The square picture becomes 80 × 80 on the 120 × 80 canvas, leaving 40 of 120 columns white.
  // Only those carry red, so its mean is 255 × 40 / 120 = 85, while blue is high in both parts.
  EXPECT_NEAR(second[0], 255.0 * 40 / 120, 20);

  struct Case {
    std::function<void(SlideshowOptions&)> change;
    std::string expected;
  };
  // Each case alters one field of options that worked above, so only that field can cause the
  // failure. A width of 700 passes the general limit of 1920 and is stopped by the narrower one
  // for GIF.
  const Case cases[] = {
      {[](SlideshowOptions& o) { o.width = 1921; }, "Choose dimensions up to 1920px and 2 megapixels."},
      {[](SlideshowOptions& o) { o.width = 700; }, "GIF slideshows are limited to 640 × 960 pixels."},
      {[](SlideshowOptions& o) { o.fps = 0; }, "Choose valid slideshow settings."},
      {[](SlideshowOptions& o) { o.background = "#12345g"; }, "Choose valid slideshow settings."},
      {[](SlideshowOptions& o) { o.repeat = 101; }, "GIF repeat count must be 1–100."},
      {[](SlideshowOptions& o) { o.seconds = 10.5; }, "Use 0.1–10 seconds per image, up to 60 seconds total."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // A fresh copy for each case keeps one change from leaking into the next.
    SlideshowOptions changed = options;
    c.change(changed);
    EXPECT_EQ(joinFailureOf([&] { combineImages(items, changed, nullptr, CancelToken()); }), c.expected);
  }
  // The options are the valid ones here, so the count of one image is what fails.
  EXPECT_EQ(joinFailureOf([&] { combineImages({items[0]}, options, nullptr, CancelToken()); }), "Choose 2–30 still images.");
}

}  // namespace
}  // namespace corvelo
