/*
 * Encodes small sources generated by ffmpeg and examines the results from outside the encoder:
 * ffprobe reports the stream's properties, a walk over the frame headers shows bitrate and layout,
 * and ffmpeg decodes the sound back to floats for level checks. The fixture carries a source from
 * generation through probing to encodeMp3, with settings that cover its whole duration until a
 * test changes them. The later tests cover refusals, undecodable bytes and cancellation.
 */
#include "engine/mp3/encode_mp3.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <span>

#include "engine/failure.hpp"
#include "engine/probe/mpeg_audio_header.hpp"
#include "engine/probe/source_probe.hpp"
#include "engine/probe/test_media.hpp"

namespace corvelo {
namespace {

using test::TestFolder;

// What our own walk over the MP3's frame headers finds.
struct FrameWalk {
  int frames = 0;
  // A constant bitrate leaves exactly one value here.
  std::set<int> bitrateIndexes;
  // A "Xing" or "Info" header in the first frame, or the blank frame that
  // LAME reserves for one until the end of the encode.
  bool infoFrame = false;
  bool coversFile = false;   // the frames run back to back from byte 0 to the end
};

// Each header's frame length leads to the next header, and the walk stops where none can be read.
// Bytes before, between or after the frames therefore leave `at` short of the file's end; a last
// frame that is cut off puts it past the end. Either way coversFile is false.
FrameWalk walkFrames(const Bytes& mp3) {
  FrameWalk walk;
  std::size_t at = 0;
  while (const auto header = readMpegAudioHeader(mp3, at)) {
    if (walk.frames == 0) {
      // The frame without its 4 header bytes, limited to the bytes the file still has.
      const auto body = std::span(mp3).subspan(at + 4, std::min(header->frameLength, mp3.size() - at) - 4);
      walk.infoFrame = hasXingOrInfoHeader(mp3, at, *header) ||
                       std::all_of(body.begin(), body.end(), [](std::uint8_t b) { return b == 0; });
    }
    ++walk.frames;
    // The upper half of a header's third byte is the bitrate index: 0x90 gives 9.
    walk.bitrateIndexes.insert(mp3[at + 2] >> 4);
    at += header->frameLength;
  }
  walk.coversFile = at == mp3.size();
  return walk;
}

class EncodeMp3 : public ::testing::Test {
 protected:
  // A source made by ffmpeg, with the facts that adding it records.
  ProbedSource source(const std::string& name, const std::string& arguments) {
    Bytes bytes = test::makeMedia(folder, name, arguments);
    EXPECT_FALSE(bytes.empty()) << name;
    return probeSource(test::mediaFile(name, std::move(bytes)));
  }

  // Takes the whole source; tests then change single fields. The other fields keep their defaults,
  // so the encoder derives rate, channels and bitrate itself.
  static OutputSettings mp3Settings(const SourceFacts& facts) {
    OutputSettings settings;
    settings.format = OutputFormat::mp3;
    settings.start = 0;
    settings.end = facts.duration;
    return settings;
  }

  Mp3Output encode(const ProbedSource& probed, const OutputSettings& settings, const ProgressCallback& progress = {},
                   const CancelToken& cancel = CancelToken()) {
    return encodeMp3(probed.facts, settings, probed.file.view(), progress, cancel);
  }

  // ffprobe's view of an output: its one stream and its format.
  nlohmann::json probeOutput(const Mp3Output& output) {
    // decoded() writes the same path, so each call replaces the output before it.
    const std::string path = folder / "out.mp3";
    test::writeBytes(path, *output.bytes);
    return test::ffprobe(path, "stream=codec_name,sample_rate,channels,bit_rate:format=duration,format_name");
  }

  // The output decoded by ffmpeg to interleaved floats of `channels` channels at its own rate.
  std::vector<float> decoded(const Mp3Output& output, int channels) {
    const std::string path = folder / "out.mp3";
    test::writeBytes(path, *output.bytes);
    const std::string raw = folder / "out.f32";
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + path + "' -f f32le -ac " +
                                std::to_string(channels) + " '" + raw + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    const Bytes bytes = test::readBytes(raw);
    // Counts whole floats only. The bytes are then copied rather than read through a cast pointer,
    // which respects float's alignment and aliasing rules.
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
  }

  TestFolder folder;
};

// Takes the samples in [from, to), which must not be empty or run past the vector; the tests
// assert the size first. For interleaved stereo the positions count both channels. A sine of
// amplitude A gives about A / √2.
double rms(const std::vector<float>& samples, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += samples[i] * samples[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

TEST_F(EncodeMp3, StereoWaveBecomesConstantBitrateMp3WithoutInfoFrameOrTags) {
  // 44100 Hz × 2 channels × 16 bits is about 1411 kb/s, far above the highest MP3 bitrate.
  const ProbedSource wav =
      source("in.wav", "-f lavfi -i 'aevalsrc=0.3*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=44100:d=3' -c:a pcm_s16le");
  std::vector<double> progress;
  const Mp3Output mp3 = encode(wav, mp3Settings(wav.facts), [&](double p) { progress.push_back(p); });

  EXPECT_EQ(mp3.mimeType, "audio/mpeg");
  const nlohmann::json probed = probeOutput(mp3);
  const auto& stream = probed["streams"][0];
  EXPECT_EQ(probed["format"]["format_name"], "mp3");
  EXPECT_EQ(stream["codec_name"], "mp3");
  EXPECT_EQ(stream["sample_rate"], "44100");
  EXPECT_EQ(stream["channels"], 2);
  // A source above 320 kb/s is aimed at the 128 kb/s fallback.
  EXPECT_EQ(stream["bit_rate"], "128000");
  EXPECT_NEAR(std::stod(probed["format"]["duration"].get<std::string>()), 3, 0.25);

  const FrameWalk walk = walkFrames(*mp3.bytes);
  EXPECT_TRUE(walk.coversFile) << "no ID3 tag before or after the frames";
  EXPECT_EQ(walk.bitrateIndexes, (std::set<int>{9}));  // 128 kb/s in MPEG-1 Layer III
  EXPECT_FALSE(walk.infoFrame);
  // An MPEG-1 Layer III frame holds 1152 samples, so 132300 samples need at least 114 full frames.
  EXPECT_GE(walk.frames, 3 * 44100 / 1152);

  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 1.0);
  // Equal neighbours are allowed; a step backwards is not.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST_F(EncodeMp3, AacInMp4WithVideoBecomesMonoAtTheChosenRateAndBitrate) {
  const ProbedSource mp4 = source("in.mp4",
                                  "-f lavfi -i testsrc=size=64x64:rate=10:duration=3 "
                                  "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=3 "
                                  "-c:v libx264 -c:a aac -b:a 96k -shortest");
  OutputSettings settings = mp3Settings(mp4.facts);
  // Below 32 kHz, so the output is MPEG-2 Layer III, whose bitrate table differs from MPEG-1's.
  settings.audioSampleRate = 22050;
  settings.audioBitrate = 64000;
  const Mp3Output mp3 = encode(mp4, settings);

  // Copied rather than bound by reference, since the json it is picked from is a temporary.
  const auto stream = probeOutput(mp3)["streams"][0];
  EXPECT_EQ(stream["sample_rate"], "22050");
  EXPECT_EQ(stream["channels"], 1);
  EXPECT_EQ(stream["bit_rate"], "64000");
  const FrameWalk walk = walkFrames(*mp3.bytes);
  EXPECT_TRUE(walk.coversFile);
  EXPECT_EQ(walk.bitrateIndexes, (std::set<int>{8}));  // 64 kb/s in MPEG-2 Layer III
  EXPECT_FALSE(walk.infoFrame);

  // The tone survives decoding, resampling and encoding.
  const std::vector<float> samples = decoded(mp3, 1);
  // Three seconds make about 66150 samples, so 44100 are there to measure. The measured part runs
  // from 0.5 s to 2 s, clear of both ends of the encode.
  ASSERT_GT(samples.size(), 22050u * 2);
  EXPECT_GT(rms(samples, 11025, 22050 * 2), 0.08);  // a sine of amplitude 1/8
}

TEST_F(EncodeMp3, MonoSourceAskedForStereoCarriesTheSameSignalOnBoth) {
  const ProbedSource wav = source("in.wav", "-f lavfi -i 'aevalsrc=0.4*sin(2*PI*300*t):s=32000:d=2' -c:a pcm_s16le");
  OutputSettings settings = mp3Settings(wav.facts);
  settings.audioChannels = 2;
  const Mp3Output mp3 = encode(wav, settings);
  EXPECT_EQ(probeOutput(mp3)["streams"][0]["channels"], 2);
  const std::vector<float> samples = decoded(mp3, 2);
  // Two seconds of stereo are about 128000 floats; positions 8000 to 64000 measured below are
  // 0.125 s to 1 s.
  ASSERT_GT(samples.size(), 32000u * 2);
  float largestDifference = 0;
  // Compares left with right pair by pair; the bound keeps i + 1 inside the vector.
  for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
    largestDifference = std::max(largestDifference, std::abs(samples[i] - samples[i + 1]));
  }
  EXPECT_LT(largestDifference, 0.01);
  // Guards against two channels that agree only because both are silent; amplitude 0.4 should give
  // about 0.28.
  EXPECT_GT(rms(samples, 8000, 64000), 0.2);
}

TEST_F(EncodeMp3, TrimKeepsTheChosenRangeOfTheSource) {
  // Silence for 2 s, then a tone: a trim from 1.5 s has the tone from 0.5 s on.
  const ProbedSource wav =
      source("in.wav", "-f lavfi -i 'aevalsrc=if(gte(t\\,2)\\,0.5*sin(2*PI*500*t)\\,0):s=48000:d=6' -c:a pcm_s16le");
  OutputSettings settings = mp3Settings(wav.facts);
  // 4.25 − 1.5 leaves 2.75 s, or 132000 samples at 48 kHz.
  settings.start = 1.5;
  settings.end = 4.25;
  const Mp3Output mp3 = encode(wav, settings);

  EXPECT_NEAR(std::stod(probeOutput(mp3)["format"]["duration"].get<std::string>()), 2.75, 0.25);
  const std::vector<float> samples = decoded(mp3, 1);
  ASSERT_GT(samples.size(), 48000u * 2);
  EXPECT_LT(rms(samples, 4800, 19200), 0.01);     // 0.1–0.4 s: still silence
  // Starts 0.2 s after the tone does, at sample 24000; amplitude 0.5 should give about 0.35.
  EXPECT_GT(rms(samples, 33600, 96000), 0.3);     // 0.7–2 s: the tone
}

TEST_F(EncodeMp3, EndJustPastTheSourceIsPaddedWithSilence) {
  const ProbedSource wav = source("in.wav", "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -c:a pcm_s16le");
  OutputSettings settings = mp3Settings(wav.facts);
  // Inside the 0.02 s tolerance of the trim check, so the range is accepted although the source
  // has nothing left there.
  settings.end = wav.facts.duration + 0.01;
  EXPECT_NEAR(std::stod(probeOutput(encode(wav, settings))["format"]["duration"].get<std::string>()), 1.01, 0.25);
}

TEST_F(EncodeMp3, HighSourceRateIsEncodedAt48000) {
  // 96 kHz is not an MP3 rate; 48 kHz is the highest there is.
  const ProbedSource wav = source("in.wav", "-f lavfi -i sine=frequency=440:sample_rate=96000:duration=1 -c:a pcm_s16le");
  EXPECT_EQ(probeOutput(encode(wav, mp3Settings(wav.facts)))["streams"][0]["sample_rate"], "48000");
}

TEST_F(EncodeMp3, LowestRateEncodesAndPassesTheLengthCheck) {
  const ProbedSource wav = source("in.wav", "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=1.3 -c:a pcm_s16le");
  // The values are bits per second despite the name: 8 and 32 kb/s.
  for (const double kbps : {8000.0, 32000.0}) {
    OutputSettings settings = mp3Settings(wav.facts);
    settings.audioBitrate = kbps;
    EXPECT_EQ(probeOutput(encode(wav, settings))["streams"][0]["sample_rate"], "8000");
  }
}

TEST_F(EncodeMp3, RefusesWhatItCannotEncodeWithTheUsersSentence) {
  const ProbedSource wav = source("in.wav", "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=1 -ac 3 -c:a pcm_s16le");
  const ProbedSource silent = source("silent.mp4", "-f lavfi -i testsrc=size=64x64:rate=10:duration=1 -c:v libx264");
  // Five minutes and one second of 8 kHz mono silence is long but small.
  const ProbedSource tooLong = source("long.wav", "-f lavfi -i anullsrc=r=8000:cl=mono -t 301 -c:a pcm_u8");
  // At one byte per sample the file is about 2.4 MB, so the duration, not the size, must cause the
  // refusal.
  ASSERT_GT(tooLong.facts.duration, 300);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Starts from valid settings and breaks one thing, so each case meets the check it names.
  const auto with = [&](auto change) {
    OutputSettings settings = mp3Settings(wav.facts);
    change(settings);
    return settings;
  };
  // The source is held by reference, so the probed sources above must outlive the table. "end past
  // source" adds 0.03 s, just over the 0.02 s tolerance; "three channels" changes no setting,
  // because the source's own channel count is what is refused.
  const struct {
    const char* name;
    const ProbedSource& source;
    OutputSettings settings;
    const char* message;
  } cases[] = {
      {"no audio", silent, mp3Settings(silent.facts), "This source has no audio track."},
      {"too long", tooLong, mp3Settings(tooLong.facts),
       "MP3 export currently supports source files up to 5 minutes and 32 MB."},
      {"layer", wav, with([](OutputSettings& s) { s.layers = std::vector{nlohmann::json{{"kind", "text"}, {"enabled", true}}}; }),
       "MP3 export does not yet mix added layers. Remove the layers or choose another audio format."},
      {"negative start", wav, with([](OutputSettings& s) { s.start = -0.1; }), "Choose a valid audio trim range."},
      {"empty range", wav, with([](OutputSettings& s) { s.start = s.end; }), "Choose a valid audio trim range."},
      {"end past source", wav, with([](OutputSettings& s) { s.end += 0.03; }), "Choose a valid audio trim range."},
      {"end not a number", wav, with([nan](OutputSettings& s) { s.end = nan; }), "Choose a valid audio trim range."},
      {"three channels", wav, mp3Settings(wav.facts), "Choose mono or stereo for MP3 output."},
      {"high bitrate at 22050 Hz", wav, with([](OutputSettings& s) {
         // Without this the three-channel source would be refused first, as channels are chosen
         // before rate and bitrate are checked.
         s.audioChannels = 2;
         s.audioBitrate = 192000;
       }),
       "MP3 below 32 kHz requires a bitrate of 160 kb/s or less. Choose a lower bitrate or higher sample rate."},
  };
  for (const auto& c : cases) {
    try {
      encode(c.source, c.settings);
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const Failure& failure) {
      EXPECT_STREQ(failure.what(), c.message) << c.name;
    }
  }
}

TEST_F(EncodeMp3, RefusesLargeAndUndecodableSources) {
  // The facts are written by hand, claiming 10 s of audio, so that the bytes reach encodeMp3
  // without being probed.
  SourceFacts item;
  item.kind = SourceKind::audio;
  item.audio = true;
  item.duration = 10;
  OutputSettings settings = mp3Settings(item);
  const auto failureOf = [&](const Bytes& bytes) -> std::string {
    try {
      encodeMp3(item, settings, bytes, {}, CancelToken());
    } catch (const Failure& failure) {
      return failure.what();
    }
    return "no failure";
  };
  // One byte over the limit. The size is tested before any decoding, so the content does not
  // matter.
  EXPECT_EQ(failureOf(Bytes(33554433, 0)), "MP3 export currently supports source files up to 5 minutes and 32 MB.");

  Bytes noise(4096);
  // A fixed formula, so every run gets the same bytes.
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 7919 % 251);
  EXPECT_EQ(failureOf(noise), "Unable to decode audio data");

  // An MP4 whose AAC payload has been overwritten: the container opens, the audio does not decode.
  Bytes broken = test::makeMedia(folder, "aac.mp4", "-f lavfi -i sine=duration=2 -c:a aac");
  const std::string name = "mdat";
  const auto type = std::search(broken.begin(), broken.end(), name.begin(), name.end());
  ASSERT_NE(type, broken.end());
  // An MP4 box starts with its size, four bytes with the highest first, followed by its type. The
  // size counts those 8 header bytes too.
  const std::size_t boxSize = std::size_t{type[-4]} << 24 | std::size_t{type[-3]} << 16 | std::size_t{type[-2]} << 8 | type[-1];
  ASSERT_LE(type - 4 + static_cast<std::ptrdiff_t>(boxSize), broken.end());
  // Overwrites only the payload, from after the type to the box's end: a size of 100 changes 92
  // bytes. Size and type stay, so the boxes around it are still found.
  std::fill(type + 4, type - 4 + static_cast<std::ptrdiff_t>(boxSize), 0xFF);
  EXPECT_EQ(failureOf(broken), "Unable to decode audio data");
}

TEST_F(EncodeMp3, CancellationEndsWithAborted) {
  const ProbedSource wav = source("in.wav", "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=20 -c:a pcm_s16le");
  // True only for a Cancelled with the expected message; an encode that completes gives false.
  const auto aborted = [&](const CancelToken& cancel, const ProgressCallback& progress) {
    try {
      encode(wav, mp3Settings(wav.facts), progress, cancel);
    } catch (const Cancelled& cancelled) {
      return std::string(cancelled.what()) == "Aborted";
    }
    return false;
  };
  CancelToken raised;
  raised.cancel();
  EXPECT_TRUE(aborted(raised, {}));

  // The token is raised from inside the progress callback, so the encode is already under way. The
  // callback and encodeMp3 must share this one token, hence the capture by reference.
  CancelToken during;
  EXPECT_TRUE(aborted(during, [&](double) { during.cancel(); }));
}

}  // namespace
}  // namespace corvelo
