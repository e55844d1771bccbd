// Damaged and unusual still images: each is accepted with its right size or
// refused with a sentence; none crashes or hangs.
#include <gtest/gtest.h>

#include "engine/failure.hpp"
#include "engine/image/still_image_export.hpp"
#include "engine/probe/source_probe.hpp"
#include "engine/probe/test_media.hpp"
#include "engine/settings/default_settings.hpp"

namespace corvelo {
namespace {

using test::TestFolder;

// Gives back no bytes when the command exits with an error, so a tool that is not installed shows
// up later as an empty input. The command itself has to write its result to `name` inside the
// folder.
Bytes run(const TestFolder& folder, const std::string& name, const std::string& command) {
  if (std::system(command.c_str()) != 0) return {};
  return test::readBytes(folder / name);
}

// Keeps the leading part of the file, with the length rounded down: 1001 bytes at 0.5 leave 500.
// The headers at the front survive, so a decoder gets some way in before the data runs out.
Bytes cut(Bytes bytes, double keep) {
  bytes.resize(static_cast<std::size_t>(static_cast<double>(bytes.size()) * keep));
  return bytes;
}

TEST(BadStillInput, AcceptsOrRefusesWithASentence) {
  TestFolder folder;
  const std::string dir = folder.path().string();
  auto ffmpeg = [&](const std::string& name, const std::string& args) {
    return test::makeMedia(folder, name, args);
  };
  const Bytes png = ffmpeg("p.png", "-f lavfi -i testsrc2=size=64x48 -frames:v 1");
  const Bytes jpeg = ffmpeg("j.jpg", "-f lavfi -i testsrc2=size=64x48 -frames:v 1");
  const Bytes webp = ffmpeg("w.webp", "-f lavfi -i testsrc2=size=64x48 -frames:v 1");
  // Reads the p.png written a few lines above, so the PNG has to be made first. The JPEG is the
  // source of the CMYK file in the same way.
  const Bytes avif = run(folder, "a.avif", "avifenc --min 20 --max 30 '" + dir + "/p.png' '" + dir + "/a.avif' >/dev/null 2>&1");
  const Bytes palette = ffmpeg("pal.png", "-f lavfi -i color=c=red@0.5:size=16x16,format=rgba -frames:v 1 -pix_fmt pal8");
  const Bytes grey = ffmpeg("g.jpg", "-f lavfi -i testsrc2=size=40x30 -frames:v 1 -pix_fmt gray");
  const Bytes tiny = ffmpeg("t.png", "-f lavfi -i color=c=blue:size=16x16 -vf scale=1:1 -frames:v 1");
  const Bytes cmyk = run(folder, "c.jpg", "convert '" + dir + "/j.jpg' -colorspace CMYK '" + dir + "/c.jpg' 2>/dev/null");
  const Bytes animated = ffmpeg("anim.webp", "-f lavfi -i testsrc2=size=32x32:rate=5:duration=1 -loop 0");
  // Stops the test here if a generator produced nothing. An empty file would otherwise be refused
  // for being empty, and the cut cases would no longer test damaged pictures.
  ASSERT_FALSE(png.empty() || jpeg.empty() || webp.empty() || avif.empty() || palette.empty() ||
               grey.empty() || tiny.empty() || cmyk.empty() || animated.empty());

  const std::string undecodable = "The source image could not be decoded.";
  // WebP and AVIF get a second chance in the codec worker, which has its own sentence.
  const std::string workerUndecodable = "Image decode failed or exceeds 24 megapixels.";
  struct Case {
    std::string name;
    Bytes bytes;
    int width;  // 0: refused
    std::string failure;
  };
  // Accepted rows carry the width asked of the generator (16, 40, 64, or 1 after the scaling).
  // Refused rows carry 0 and the exact sentence expected.
  const Case cases[] = {
      {"palette with transparency.png", palette, 16, ""},
      {"grey.jpg", grey, 40, ""},
      {"cmyk.jpg", cmyk, 64, ""},
      {"one pixel.png", tiny, 1, ""},
      {"half.png", cut(png, 0.5), 0, undecodable},
      {"half.webp", cut(webp, 0.5), 0, workerUndecodable},
      {"half.avif", cut(avif, 0.5), 0, workerUndecodable},
      {"header only.jpg", cut(jpeg, 0.05), 0, undecodable},
      {"animated.webp", animated, 0, "Animated WebP input is not flattened; use a still image."},
  };
  // Both outcomes are checked in one body: a refused case that probes without error fails the
  // width comparison with 0, and an accepted case that throws fails in the catch block, with the
  // sentence printed. An exception of another type is not caught here, and GoogleTest reports it
  // as a failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      const ProbedSource probed = probeSource(test::mediaFile(c.name, c.bytes));
      EXPECT_EQ(probed.facts.width, c.width);
      // It also converts.
      OutputSettings settings = settingsForNewItem(probed.facts).settings;
      settings.format = OutputFormat::png;
      EncodedFile out = exportStillImage({probed.facts, probed.file}, settings, CancelToken());
      EXPECT_FALSE(out.bytes.empty());
    } catch (const Failure& failure) {
      EXPECT_EQ(c.width, 0) << failure.what();
      EXPECT_EQ(std::string(failure.what()), c.failure);
    }
  }
}

}  // namespace
}  // namespace corvelo
