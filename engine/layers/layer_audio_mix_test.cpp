/*
 * Runs the audio layer mix on short generated media and judges it mostly by loudness over windows
 * of time. The fixture builds a clip with a steady tone, the tests add the layer files they need,
 * and the mixed mono plane is then measured. Refusals are compared by their sentences, and the
 * mixer that works in stretches is held to the exact samples of the one-call mix.
 */
#include "engine/layers/layer_audio_mix.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/failure.hpp"
#include "engine/layers/layer_files.hpp"
#include "engine/probe/source_probe.hpp"
#include "engine/probe/test_media.hpp"

namespace corvelo {
namespace {

using json = nlohmann::json;
using test::TestFolder;

// Root mean square of the samples between two times in seconds: 2 to 4 at 48000 covers indices
// 96,000 up to but not including 192,000. The end is cut to the plane, and an empty range gives 0,
// the same as silence. A sine of amplitude 0.5 gives 0.5/√2, about 0.354.
double rms(const std::vector<float>& plane, double from, double to, int rate) {
  const auto a = static_cast<std::size_t>(from * rate), b = std::min(plane.size(), static_cast<std::size_t>(to * rate));
  double sum = 0;
  for (std::size_t i = a; i < b; ++i) sum += plane[i] * plane[i];
  return b > a ? std::sqrt(sum / static_cast<double>(b - a)) : 0;
}

// `id` has to match a name given to addFile for the layer to find its file.
json audioLayer(double start, double end, double offset, const char* mode, double gain, const char* id = "bed") {
  return {{"kind", "audio"}, {"start", start}, {"end", end}, {"offset", offset}, {"mode", mode}, {"gain", gain},
          {"file", {{"id", id}, {"name", "bed.wav"}}}};
}

struct Fixture {
  TestFolder folder;
  ConversionSource item;
  // Shared with `item`, so files added after construction still reach the mix.
  std::shared_ptr<LayerFiles> files = std::make_shared<LayerFiles>();

  // A 16 s clip with a full-scale-0.5 stereo tone.
  Fixture() {
    // Both channels carry the same tone, so the mono output keeps its amplitude of 0.5.
    const Bytes clip = test::makeMedia(folder, "clip.mkv",
                                       "-f lavfi -i color=black:size=64x36:rate=10:duration=16 -f lavfi "
                                       "-i 'aevalsrc=0.5*sin(2*PI*440*t)|0.5*sin(2*PI*440*t):s=48000:d=16' "
                                       "-c:v libx264 -c:a pcm_s16le -shortest");
    const ProbedSource probed = probeSource(test::mediaFile("clip.mkv", clip));
    item = {probed.facts, probed.file, files};
  }
  void addFile(const std::string& id, const std::string& arguments) {
    files->byId[id] = test::mediaFile(id + ".wav", test::makeMedia(folder, id + ".mka", arguments));
  }
  OutputSettings selection(double start, double end) const {
    OutputSettings settings;
    settings.format = OutputFormat::m4a;
    settings.start = start;
    settings.end = end;
    // One channel, so planes[0] is the whole output.
    settings.audioChannels = 1;
    return settings;
  }
};

// The sentence of the Failure the mix throws, or an empty string when it succeeds.
std::string failureOf(const Fixture& f, const OutputSettings& settings, const std::vector<json>& layers) {
  try {
    mixLayerAudio(f.item, settings, readLayers(layers), CancelToken());
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "";
}

TEST(MixLayerAudio, ReplaceSilencesTheSourceOnlyInsideTheLayer) {
  Fixture f;
  // The layer's file is silent, so any sound between 2 and 4 s could only be the source's own.
  f.addFile("bed", "-f lavfi -i anullsrc=r=48000:cl=mono -t 10 -c:a pcm_s16le");
  const MixedAudio mix = mixLayerAudio(f.item, f.selection(0, 6), readLayers({audioLayer(2, 4, 0, "replace", 0.5)}),
                                       CancelToken());
  ASSERT_EQ(mix.channels, 1);
  EXPECT_EQ(mix.rate, 48000);
  EXPECT_EQ(mix.frames(), 6u * 48000);
  const double tone = 0.5 / std::sqrt(2.0);
  EXPECT_NEAR(rms(mix.planes[0], 0, 2, 48000), tone, 0.01);
  EXPECT_LT(rms(mix.planes[0], 2, 4, 48000), 0.001);
  EXPECT_NEAR(rms(mix.planes[0], 4, 6, 48000), tone, 0.01);
  // The boundary sample at 4 s exactly sounds again.
  EXPECT_NE(mix.planes[0][4 * 48000 + 1], 0.0f);
}

TEST(MixLayerAudio, ReadsTheLayerFromItsOffsetIntoTheSelection) {
  Fixture f;
  // Silent for 3 s, then a tone: the tone is in the file from 3 s on.
  f.addFile("bed", "-f lavfi -i 'aevalsrc=if(gte(t\\,3)\\,0.8*sin(2*PI*220*t)\\,0):s=44100:d=10' -c:a pcm_s16le");
  OutputSettings settings = f.selection(5, 15);
  // With the source muted, whatever is measured comes from the layer.
  settings.mute = true;
  // Selection 5–15, layer 3–8 with offset 1: the file is read from 3 s to 6 s
  // and sounds at 5–8 s, that is 0–3 s of the output.
  const MixedAudio mix = mixLayerAudio(f.item, settings, readLayers({audioLayer(3, 8, 1, "mix", 1)}), CancelToken());
  const double tone = 0.8 / std::sqrt(2.0);
  EXPECT_NEAR(rms(mix.planes[0], 0, 0.5, 48000), tone, 0.02);
  EXPECT_NEAR(rms(mix.planes[0], 2.5, 3, 48000), tone, 0.02);
  EXPECT_LT(rms(mix.planes[0], 3.01, 10, 48000), 0.001);
  // The length follows the selection, not the layer: 10 s give 480,000 frames although the layer
  // sounds for 3 s.
  EXPECT_EQ(mix.frames(), 10u * 48000);
}

TEST(MixLayerAudio, AddsWithGainClampsAndRefusesUnusableSources) {
  Fixture f;
  f.addFile("loud", "-f lavfi -i 'aevalsrc=0.9*sin(2*PI*440*t):s=48000:d=4' -c:a pcm_s16le");
  f.addFile("surround", "-f lavfi -i anullsrc=r=48000:cl=5.1 -t 2 -c:a pcm_s16le");
  f.addFile("picture", "-f lavfi -i color=red:size=32x32:rate=5:duration=1 -c:v ffv1 -f matroska");
  // 0.5 + 0.9 × 1.5 peaks above 1 and is clamped; a layer past its end adds nothing.
  const MixedAudio mix = mixLayerAudio(f.item, f.selection(0, 6), readLayers({audioLayer(0, 4, 0, "mix", 1.5, "loud")}),
                                       CancelToken());
  float peak = 0;
  for (float sample : mix.planes[0]) peak = std::max(peak, std::abs(sample));
  EXPECT_EQ(peak, 1.0f);
  EXPECT_NEAR(rms(mix.planes[0], 4.1, 6, 48000), 0.5 / std::sqrt(2.0), 0.01);

  EXPECT_EQ(failureOf(f, f.selection(0, 4), {audioLayer(0, 2, 0, "mix", 1, "surround")}),
            "Surround audio mixing is not implemented; use mono or stereo sources.");
  EXPECT_EQ(failureOf(f, f.selection(0, 4), {audioLayer(0, 2, 0, "mix", 1, "picture")}),
            "Audio layers require exactly one decodable audio track.");
  EXPECT_EQ(failureOf(f, f.selection(0, 4), {audioLayer(0, 2, 0, "mix", 1, "gone")}),
            "Choose the file of the audio layer again.");
  // One second over the default limit, with no layers, so the limit holds for the selection by
  // itself.
  OutputSettings long_ = f.selection(0, 61);
  EXPECT_EQ(failureOf(f, long_, {}), "Audio layer exports currently support selections up to 60 seconds.");

  CancelToken cancelled;
  cancelled.cancel();
  EXPECT_THROW(mixLayerAudio(f.item, f.selection(0, 4), {}, cancelled), Cancelled);
}

// Mixing a stretch at a time gives the same samples as mixing all at once,
// whatever the stretches' sizes against the sources' blocks and rates.
TEST(LayerMixer, StretchesAddUpToTheWholeMix) {
  Fixture f;
  f.addFile("bed", "-f lavfi -i 'aevalsrc=0.4*sin(2*PI*330*t):s=44100:d=10' -c:a pcm_s16le");
  OutputSettings settings = f.selection(1, 7);
  // Selection 1–7 puts the layer at 1–4 s of the output, frames 48,000 to 192,000, and its 44.1
  // kHz file has to be resampled to 48 kHz.
  const std::vector<Layer> layers = readLayers({audioLayer(2, 5, 0.5, "replace", 0.8)});
  const MixedAudio whole = mixLayerAudio(f.item, settings, layers, CancelToken());
  LayerMixer mixer(f.item, settings, layers, 60);
  ASSERT_EQ(mixer.frames(), whole.frames());
  std::vector<float> joined;
  std::vector<std::vector<float>> stretch;
  // `from` moves on by the step just mixed before the next step is worked out, which keeps the
  // stretches adjacent as the mixer requires. Steps run 1, 8, 57, 400, 2801, 19,608, 17,213 and
  // stay within 1 to 30,011; the last stretch is cut at the end.
  for (std::size_t from = 0, step = 1; from < mixer.frames(); from += step, step = step * 7 % 30011 + 1) {
    mixer.mix(from, step, stretch, CancelToken());
    joined.insert(joined.end(), stretch[0].begin(), stretch[0].end());
  }
  // Exact equality, so resampling and gain may not depend on where a stretch ends.
  EXPECT_EQ(joined, whole.planes[0]);
}

}  // namespace
}  // namespace corvelo
