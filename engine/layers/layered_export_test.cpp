/*
 * Runs whole conversions on small clips generated with ffmpeg and measures the files that come
 * out. Clip prepares the source, its settings and a shared store of layer files; a test adds
 * layers, calls convertItem, writes the result to the clip's folder and has ffmpeg or ffprobe read
 * it back. Since the source is black and silent, brightness, colour or sound in the output must
 * come from a layer. The last test covers refusals and cancelling.
 */
#include "engine/layers/layered_export.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/dispatch/convert_item.hpp"
#include "engine/failure.hpp"
#include "engine/layers/layer_files.hpp"
#include "engine/probe/source_probe.hpp"
#include "engine/probe/test_media.hpp"
#include "engine/settings/default_settings.hpp"

namespace corvelo {
namespace {

using json = nlohmann::json;
using test::TestFolder;

// The item holds the same LayerFiles object as `files`, so a test can add layer files after
// construction and the conversion will find them.
struct Clip {
  TestFolder folder;
  ConversionSource item;
  OutputSettings settings;
  std::shared_ptr<LayerFiles> files = std::make_shared<LayerFiles>();

  // A black 320 × 180 clip with silent stereo sound.
  explicit Clip(double seconds) {
    // std::to_string writes "3.000000", which ffmpeg accepts as a duration.
    const std::string d = std::to_string(seconds);
    const Bytes clip = test::makeMedia(folder, "clip.mp4",
                                       "-f lavfi -i color=black:size=320x180:rate=30:duration=" + d +
                                           " -f lavfi -i anullsrc=r=48000:cl=stereo -t " + d +
                                           " -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest");
    const ProbedSource probed = probeSource(test::mediaFile("clip.mp4", clip, "video/mp4"));
    item = {probed.facts, probed.file, files};
    settings = settingsForNewItem(probed.facts, probed.notice).settings;
    settings.format = OutputFormat::mp4;
  }
  // Returns the path of the written file, for the measuring helpers.
  std::string write(const ConversionResult& result, const std::string& name) const {
    test::writeBytes(folder / name, *result.blob);
    return folder / name;
  }
  // The message of the Failure, or an empty string when the conversion succeeds; other exceptions
  // pass through to the test.
  std::string failureOf(const OutputSettings& changed) const {
    try {
      convertItem(item, changed);
    } catch (const Failure& failure) {
      return failure.what();
    }
    return "";
  }
};

// Mean brightness of the frame at `seconds`, over the middle of the picture.
double brightnessAt(const std::string& path, double seconds) {
  // With -ss before -i ffmpeg seeks in the input. The crop covers x 80 to 240 and y 60 to 120 of
  // the 320 × 180 picture, one byte per pixel, so 9600 bytes.
  const std::string raw = test::runOutput("ffmpeg -nostdin -v error -ss " + std::to_string(seconds) + " -i '" + path +
                                          "' -frames:v 1 -vf crop=160:60:80:60 -f rawvideo -pix_fmt gray -");
  double sum = 0;
  // Read as unsigned char because plain char may be signed, which would turn values above 127
  // negative.
  for (unsigned char value : raw) sum += value;
  // No output from ffmpeg gives −1, which no real frame can have.
  return raw.empty() ? -1 : sum / static_cast<double>(raw.size());
}

// Mean red, green and blue of the frame at `seconds` over a crop "w:h:x:y".
std::array<double, 3> colourAt(const std::string& path, double seconds, const std::string& crop) {
  // rgb24 holds three bytes per pixel in the order red, green, blue, so i % 3 picks the channel.
  const std::string raw = test::runOutput("ffmpeg -nostdin -v error -ss " + std::to_string(seconds) + " -i '" + path +
                                          "' -frames:v 1 -vf crop=" + crop + " -f rawvideo -pix_fmt rgb24 -");
  std::array<double, 3> sum{};
  for (std::size_t i = 0; i < raw.size(); ++i) sum[i % 3] += static_cast<unsigned char>(raw[i]);
  // Divides by the number of pixels: a 16 × 16 crop gives 768 bytes, so 256. The minimum of 1
  // avoids dividing by zero when nothing was read.
  for (double& channel : sum) channel /= std::max<std::size_t>(1, raw.size() / 3);
  return sum;
}

TEST(LayeredExport, BurnsSubtitlesInOnlyWhileTheirCueIsShown) {
  Clip clip(3);
  // The layer spans the whole clip while its only cue runs from 0.5 to 1.5, so a dark middle at
  // 2.0 shows that the cue's times are obeyed, not just the layer's.
  json subtitles = {{"kind", "subtitles"}, {"start", 0}, {"end", 3}, {"anchor", "middle-center"}, {"padding", 5},
                    {"x", 50}, {"y", 90}, {"opacity", 1}, {"size", 30}, {"color", "#ffffff"}, {"shadow", true},
                    {"cues", json::array({{{"start", 0.5}, {"end", 1.5}, {"text", "HHHH"}}})}};
  // A red caption in the top-left corner for the whole clip.
  json caption = {{"kind", "text"}, {"start", 0}, {"end", 3}, {"anchor", "top-left"}, {"padding", 0},
                  {"opacity", 1}, {"text", "\u2588\u2588"}, {"size", 20}, {"color", "#ff0000"}, {"shadow", false}};
  clip.settings.layers = std::vector<json>{subtitles, caption};
  double progress = 0;
  const ConversionResult result = convertItem(clip.item, clip.settings, [&](double p) { progress = p; });
  EXPECT_EQ(result.mimeType, "video/mp4");
  // The last value reported must be exactly 1.
  EXPECT_EQ(progress, 1);
  const std::string path = clip.write(result, "out.mp4");
  // 1.0 lies inside the cue and 2.0 after it. The limits are wide because letters cover only part
  // of the crop and H.264 is lossy.
  EXPECT_GT(brightnessAt(path, 1.0), 60);
  EXPECT_LT(brightnessAt(path, 2.0), 20);
  // Sampled at 2.0, when the subtitle is gone, so this also shows that the caption outlasts the
  // cue.
  const auto red = colourAt(path, 2.0, "16:16:8:10");
  EXPECT_GT(red[0], 200);
  EXPECT_LT(red[1], 40);
  EXPECT_LT(red[2], 40);

  const json streams = test::ffprobe(path, "stream=codec_name,width,height,avg_frame_rate:format=duration");
  // One video and one audio stream, the sound being the clip's own silent track.
  ASSERT_EQ(streams["streams"].size(), 2u);
  EXPECT_EQ(streams["streams"][0]["codec_name"], "h264");
  EXPECT_EQ(streams["streams"][0]["width"], 320);
  EXPECT_EQ(streams["streams"][0]["avg_frame_rate"], "30/1");
  EXPECT_EQ(streams["streams"][1]["codec_name"], "aac");
  EXPECT_NEAR(std::stod(streams["format"]["duration"].get<std::string>()), 3, 0.1);
}

TEST(LayeredExport, MixesAnAudioLayerOnlyInsideItsWindow) {
  Clip clip(6);
  // Stored under "tone", the id the layer's file record names. The tone lasts 10 s, so it is the
  // layer's window from 2 to 4 that has to cut it off.
  clip.files->byId["tone"] = test::mediaFile(
      "tone.wav", test::makeMedia(clip.folder, "tone.wav", "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=10"));
  clip.settings.layers = std::vector<json>{{{"kind", "audio"}, {"start", 2}, {"end", 4}, {"offset", 0}, {"mode", "mix"},
                                            {"gain", 1}, {"file", {{"id", "tone"}, {"name", "tone.wav"}}}}};
  // WebM takes the path with pictures and WAV the audio-only one; MP3 is a format
  // renderLayeredExport itself refuses, so it checks what convertItem does for it.
  for (OutputFormat format : {OutputFormat::webm, OutputFormat::wav, OutputFormat::mp3}) {
    clip.settings.format = format;
    const ConversionResult result = convertItem(clip.item, clip.settings);
    const std::string path = clip.write(result, std::string("out.") + std::string(formatKey(format)));
    const json probe = test::ffprobe(path, "stream=codec_type,codec_name:format=duration");
    EXPECT_NEAR(std::stod(probe["format"]["duration"].get<std::string>()), 6, 0.15) << path;
    // ffmpeg's sine is at 1/8 of full scale: RMS 0.125 ÷ √2.
    EXPECT_LT(test::loudness(path, 0.2, 1.8), 0.005) << path;
    // 0.125 ÷ 1.4142 = 0.0884. Each measured stretch keeps 0.2 s away from the window's edges at 2
    // and 4, so a small shift from encoding does not count.
    EXPECT_NEAR(test::loudness(path, 2.2, 3.8), 0.0884, 0.01) << path;
    EXPECT_LT(test::loudness(path, 4.2, 5.8), 0.005) << path;
  }
}

// Each case changes a copy of the clip's settings, so one refusal does not affect the next.
TEST(LayeredExport, RefusesWhatItCannotMake) {
  Clip clip(2);
  json text = {{"kind", "text"}, {"start", 0}, {"end", 2}, {"anchor", "bottom-center"}, {"opacity", 1}, {"text", "Hi"},
               {"size", 6}, {"color", "#ffffff"}, {"shadow", true}};
  OutputSettings m4a = clip.settings;
  m4a.format = OutputFormat::m4a;
  m4a.layers = std::vector<json>{text};
  EXPECT_EQ(clip.failureOf(m4a), "Visual layers require a video or image output.");
  // Copied from the M4A settings, so it carries the same text layer and must fail with the same
  // sentence.
  OutputSettings mp3 = m4a;
  mp3.format = OutputFormat::mp3;
  EXPECT_EQ(clip.failureOf(mp3), "Visual layers require a video or image output.");
  OutputSettings longer = clip.settings;
  longer.layers = std::vector<json>{text};
  // The limit applies to the selected range, not the media, so a 2-second clip is enough to reach
  // it.
  longer.end = 61;
  EXPECT_EQ(clip.failureOf(longer), "Layered exports currently support selections up to 60 seconds.");
  OutputSettings picture = clip.settings;
  picture.format = OutputFormat::png;
  // The opposite mismatch: a sound layer on a still picture.
  picture.layers = std::vector<json>{{{"kind", "audio"}, {"start", 0}, {"end", 1}, {"gain", 1}, {"offset", 0}}};
  EXPECT_EQ(clip.failureOf(picture), "Audio layers require an audio or video output.");

  CancelToken signal;
  OutputSettings layered = clip.settings;
  layered.layers = std::vector<json>{text};
  // The token is cancelled from inside the progress callback, so the export is already under way
  // and has to stop at a later check.
  EXPECT_THROW(convertItem(clip.item, layered, [&](double p) { if (p > 0.3) signal.cancel(); }, signal), Cancelled);
}

}  // namespace
}  // namespace corvelo
