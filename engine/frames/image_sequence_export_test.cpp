/*
 * Checks the sequence export in two ways. Most tests drive exportImageSequenceWith with a fake
 * encoder, so order, naming, limits and cancellation can be checked without decoding a video. The
 * last one sends a generated H.264 clip through exportImageSequence and reads the pictures back.
 * Archives whose contents matter are opened by Python's zipfile, so the ZIP writer is judged by an
 * independent reader.
 */
#include "engine/frames/image_sequence_export.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/archive/test_command.hpp"
#include "engine/failure.hpp"
#include "engine/image_codecs/picture_decoders.hpp"
#include "engine/image/test_pictures.hpp"
#include "engine/probe/test_media.hpp"
#include "engine/settings/test_sources.hpp"
#include "engine/test_folder.hpp"

namespace corvelo {
namespace {

using testing::DoubleEq;
using testing::ElementsAre;

OutputSettings sequenceSettings(OutputFormat format, double start, double end, double fps) {
  OutputSettings settings;
  settings.format = format;
  settings.imageMode = "sequence";
  settings.start = start;
  settings.end = end;
  settings.sequenceFps = fps;
  return settings;
}

// Records what it was asked and answers bytes naming the time.
struct FakeEncoder {
  std::vector<double> times;
  std::vector<PictureEncoding> encodings;
  // When empty, the encoder answers the default text. `call` counts from 1, because the time is
  // recorded before the answer is asked for.
  std::function<Bytes(std::size_t call)> answer;

  // The returned function writes into this object through `this`, so the FakeEncoder must outlive
  // the export that uses it.
  OutputPictureEncoder function() {
    return [this](const OutputSettings&, double time, const PictureEncoding& encoding, const CancelToken&) {
      times.push_back(time);
      encodings.push_back(encoding);
      if (answer) return answer(times.size());
      const std::string text = "picture at " + std::to_string(time);
      return Bytes(text.begin(), text.end());
    };
  }
};

TEST(ImageSequenceExport, PacksEveryFrameInOrderWithProgress) {
  FakeEncoder encoder;
  std::vector<double> progress;
  // 2.5 s at 2 images per second gives 5 frames, at 0, 0.5, 1, 1.5 and 2 s. The trim end itself is
  // not sampled.
  OutputSettings settings = sequenceSettings(OutputFormat::webp, 0, 2.5, 2);
  settings.quality = 80;
  settings.webpLossless = true;
  const ExportedFile file = exportImageSequenceWith(test::videoSource(640, 360), settings, encoder.function(),
                                                    [&](double p) { progress.push_back(p); }, CancelToken());

  EXPECT_EQ(file.mimeType, "application/zip");
  EXPECT_THAT(encoder.times, ElementsAre(0, 0.5, 1, 1.5, 2));
  EXPECT_EQ(encoder.encodings[0].format, OutputFormat::webp);
  // The setting is a percentage, while the encoder receives a factor: 80 becomes 0.8.
  EXPECT_DOUBLE_EQ(encoder.encodings[0].quality, 0.8);
  EXPECT_TRUE(encoder.encodings[0].lossless);
  EXPECT_THAT(progress, ElementsAre(DoubleEq(0.2), DoubleEq(0.4), DoubleEq(0.6), DoubleEq(0.8), DoubleEq(1)));

  test::TestFolder folder;
  const std::string path = folder / "frames.zip";
  test::writeBytes(path, file.bytes);
  // Prints name, compression type and content for each entry in archive order. Type 0 means
  // stored, so the pictures must not be compressed a second time.
  const std::string script = folder.write(
      "read.py",
      "import json, sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "print(json.dumps([[i.filename, i.compress_type, z.read(i).decode()] for i in z.infolist()]))\n");
  const auto entries = nlohmann::json::parse(test::commandOutput("python3 '" + script + "' '" + path + "'"));
  // The content names the time each picture was drawn for, so a frame filed under another frame's
  // name would show here.
  EXPECT_EQ(entries, (nlohmann::json{{"frame-0001-0-000s.webp", 0, "picture at 0.000000"},
                                     {"frame-0002-0-500s.webp", 0, "picture at 0.500000"},
                                     {"frame-0003-1-000s.webp", 0, "picture at 1.000000"},
                                     {"frame-0004-1-500s.webp", 0, "picture at 1.500000"},
                                     {"frame-0005-2-000s.webp", 0, "picture at 2.000000"}}));
}

TEST(ImageSequenceExport, StopsAsSoonAsTheFramesPass100MB) {
  // Twice this is 104857600 bytes, the limit itself, so the first case sits on the boundary and
  // the second passes it by one byte.
  constexpr std::size_t half = 50 * 1024 * 1024;
  const std::string message = "Image sequences are limited to 100 MB. Reduce dimensions, quality or frame count.";
  {
    FakeEncoder encoder;  // two frames of exactly half the limit fit
    encoder.answer = [](std::size_t) { return Bytes(half); };
    const ExportedFile file = exportImageSequenceWith(test::videoSource(640, 360),
                                                      sequenceSettings(OutputFormat::png, 0, 2, 1),
                                                      encoder.function(), nullptr, CancelToken());
    // The archive may be larger than the limit: its headers come on top of the two stored pictures
    // and are not counted.
    EXPECT_GT(file.bytes.size(), 2 * half);
  }
  FakeEncoder encoder;  // one byte more on the second of three frames
  encoder.answer = [](std::size_t call) { return Bytes(call == 2 ? half + 1 : half); };
  try {
    exportImageSequenceWith(test::videoSource(640, 360), sequenceSettings(OutputFormat::png, 0, 3, 1),
                            encoder.function(), nullptr, CancelToken());
    // Reached only when the export returns normally, which would otherwise let the test pass
    // without checking the message.
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.what(), message);
  }
  // The second frame takes the total over the limit, so the third is never asked for.
  EXPECT_EQ(encoder.times.size(), 2u);
}

TEST(ImageSequenceExport, CancellationBeforeAnyFrameOrTheArchive) {
  // Cancelled while frame `at` of 3 is drawn: no further frame, no archive.
  for (std::size_t at : {1u, 3u}) {
    CancelToken cancel;
    FakeEncoder encoder;
    // With `at` 1, the check before frame 2 stops the export. With `at` 3 no frame follows, so
    // only the check after the loop can throw.
    encoder.answer = [&](std::size_t call) {
      if (call == at) cancel.cancel();
      return Bytes{1};
    };
    EXPECT_THROW(exportImageSequenceWith(test::videoSource(640, 360), sequenceSettings(OutputFormat::jpg, 0, 3, 1),
                                         encoder.function(), nullptr, cancel),
                 Cancelled)
        << at;
    EXPECT_EQ(encoder.times.size(), at);
  }
}

TEST(ImageSequenceExport, RefusesBadSequencesBeforeDrawing) {
  FakeEncoder encoder;
  try {
    // 12 s at 6 images per second would be 72 frames. The trim itself fits the source, so the
    // frame limit is what refuses it.
    exportImageSequenceWith(test::videoSource(640, 360), sequenceSettings(OutputFormat::png, 0, 12, 6),
                            encoder.function(), nullptr, CancelToken());
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(),
                 "Image sequences are limited to 60 frames. Shorten the trim or reduce images per second.");
  }
  // No recorded time shows that the plan failed before the encoder was called.
  EXPECT_TRUE(encoder.times.empty());
}

// A 64 × 48 H.264 clip: red for its first second, blue for its second.
struct RedThenBlueClip {
  test::TestFolder folder;
  SourceFacts facts = test::videoSource(64, 48, "MP4", false);
  MediaFile file;
  RedThenBlueClip() {
    // The facts are set by hand to agree with the generated clip: two parts of 1 s each at 10
    // frames per second.
    facts.duration = 2;
    facts.frameRate = 10;
    file = test::mediaFile("clip.mp4",
                           test::makeMedia(folder, "clip.mp4",
                                           "-f lavfi -i color=c=red:s=64x48:d=1:r=10 "
                                           "-f lavfi -i color=c=blue:s=64x48:d=1:r=10 "
                                           "-filter_complex concat=n=2:v=1 -c:v libx264 -pix_fmt yuv420p"),
                           "video/mp4");
  }
  // The render item refers to this clip's facts and file, so the clip must outlive it.
  RenderItem item() const { return {facts, file}; }
};

TEST(ImageSequenceExport, RendersEachFrameOfARealClip) {
  RedThenBlueClip clip;
  // Stops here if the clip could not be made, rather than failing later with a confusing decode
  // error.
  ASSERT_FALSE(clip.file.bytes->empty());
  // 2 s at 1 image per second samples 0 s and 1 s. The second time is where blue begins, so an
  // export that drew one frame early would give red.
  const ExportedFile file = exportImageSequence(clip.item(), sequenceSettings(OutputFormat::png, 0, 2, 1), nullptr,
                                                CancelToken());

  // Unpacked by Python, then measured by ImageMagick and decoded by us.
  const std::string path = clip.folder / "frames.zip";
  test::writeBytes(path, file.bytes);
  const std::string script = clip.folder.write(
      "unpack.py",
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "z.extractall(sys.argv[2])\n"
      "print(' '.join(z.namelist()))\n");
  EXPECT_EQ(test::commandOutput("python3 '" + script + "' '" + path + "' '" + clip.folder / "out" + "'"),
            "frame-0001-0-000s.png frame-0002-1-000s.png\n");
  const std::string first = clip.folder / "out/frame-0001-0-000s.png";
  const std::string second = clip.folder / "out/frame-0002-1-000s.png";
  EXPECT_EQ(test::commandOutput("identify -format '%m %wx%h ' '" + first + "' '" + second + "'"),
            "PNG 64x48 PNG 64x48 ");
  // A tolerance of 8 per channel allows for the loss in H.264 and the conversion from YUV. The
  // pixel read is the centre of the 64 × 48 picture.
  EXPECT_TRUE(test::near(test::pixelAt(decodePicture(test::readBytes(first)), 32, 24), {255, 0, 0, 255}, 8));
  EXPECT_TRUE(test::near(test::pixelAt(decodePicture(test::readBytes(second)), 32, 24), {0, 0, 255, 255}, 8));
}

}  // namespace
}  // namespace corvelo
