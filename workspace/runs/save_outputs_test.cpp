/*
 * Exercises the refusals and the download path of saveOutputs. The writer argument is an empty
 * function throughout: calling it would throw, so these cases also show that a download never
 * reaches it. ZIP output is judged by unpacking it with Python rather than by comparing bytes.
 */
#include "workspace/runs/save_outputs.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/failure.hpp"
#include "engine/test_folder.hpp"
#include "engine/test_failure.hpp"

namespace corvelo {
namespace {

using test::readText;
using test::TestFolder;

// The source name gets ".src" appended so that it differs from the file name, and a message that
// used the wrong one would show.
SaveEntry entry(const std::string& name, const std::string& content) {
  auto bytes = std::make_shared<const Bytes>(content.begin(), content.end());
  return {name, name + ".src", bytes, "video/mp4"};
}

using test::failureOf;

TEST(SaveOutputs, RefusesNothingOrAMissingOutput) {
  const SaveDestination download;
  EXPECT_EQ(failureOf([&] { saveOutputs({}, download, "keep-both", {}); }),
            "Export at least one file before saving.");
  SaveEntry missing{"b.mp4", "b.mov", nullptr, ""};
  // The first entry is valid, so the refusal shows that one gap stops the batch. The message
  // carries b.mov, the item's name, not the planned b.mp4.
  EXPECT_EQ(failureOf([&] { saveOutputs({entry("a.mp4", "x"), missing}, download, "keep-both", {}); }),
            "No downloadable output for b.mov. Export it first.");
}

TEST(SaveOutputs, DownloadsOneFileAsItIsAndSeveralAsOneZip) {
  const SaveDestination download;
  const SaveEntry one = entry("clip-corvelo.mp4", "movie");
  SaveOutcome single = saveOutputs({one}, download, "keep-both", {});
  EXPECT_EQ(single.report, "Download started: clip-corvelo.mp4");
  ASSERT_TRUE(single.download);
  EXPECT_EQ(single.download->bytes, one.bytes);  // the held bytes, not a copy
  EXPECT_EQ(single.download->name, "clip-corvelo.mp4");
  EXPECT_EQ(single.download->mediaType, "video/mp4");

  // The accented name checks that non-ASCII file names survive the archive.
  SaveOutcome three = saveOutputs({entry("a.mp4", "AAAA"), entry("b.mp4", "BB"), entry("\u00e9.mp4", "C")},
                                  download, "skip", {});
  EXPECT_EQ(three.report, "Download started: corvelo-exports.zip (3 files)");
  ASSERT_TRUE(three.download);
  EXPECT_EQ(three.download->name, "corvelo-exports.zip");
  EXPECT_EQ(three.download->mediaType, "application/zip");
  TestFolder unpacked;
  {
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before Python opens it.
    std::ofstream(unpacked / "out.zip", std::ios::binary)
        .write(reinterpret_cast<const char*>(three.download->bytes->data()),
               static_cast<std::streamsize>(three.download->bytes->size()));
  }
  // Compression type 0 means stored. A failed assertion or a damaged archive gives a non-zero exit
  // status.
  ASSERT_EQ(std::system(("cd '" + unpacked.path().string() + "' && python3 -c \"import zipfile;z=zipfile.ZipFile('out.zip');"
                         "assert [i.compress_type for i in z.infolist()]==[0,0,0];z.extractall('x')\"")
                            .c_str()),
            0);
  EXPECT_EQ(readText(unpacked / "x/a.mp4"), "AAAA");
  EXPECT_EQ(readText(unpacked / "x/b.mp4"), "BB");
  EXPECT_EQ(readText(unpacked / "x/\u00e9.mp4"), "C");
}

}  // namespace
}  // namespace corvelo
