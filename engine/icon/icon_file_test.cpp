/*
 * Checks icon packing at three levels: a whole small file byte for byte, the failure on an empty
 * picture, and a file of real PNGs read by an outside tool and by the largest-image reader.
 */
#include "engine/icon/icon_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/archive/little_endian.hpp"
#include "engine/archive/test_command.hpp"
#include "engine/failure.hpp"
#include "engine/icon/largest_icon_image.hpp"
#include "engine/probe/test_media.hpp"
#include "engine/test_folder.hpp"

namespace corvelo {
namespace {

using testing::ElementsAre;

TEST(IconFile, PacksHeaderDirectoryAndImagesByteForByte) {
  std::vector<int> asked;
  const std::vector<int> sizes{16, 256};
  const Bytes icon = writeIconFile(sizes, [&](int size) {
    asked.push_back(size);
    // Different lengths show that offsets add up: the second picture starts at 6 + 2 × 16 + 3 =
    // 41, or 0x29.
    return size == 16 ? Bytes{0xA1, 0xA2, 0xA3} : Bytes{0xB1, 0xB2};
  });
  const Bytes expected{
      0x00, 0x00, 0x01, 0x00, 0x02, 0x00,                                                              // header
      0x10, 0x10, 0x00, 0x00, 0x01, 0x00, 0x20, 0x00, 0x03, 0x00, 0x00, 0x00, 0x26, 0x00, 0x00, 0x00,  // 16 at 38
      0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x20, 0x00, 0x02, 0x00, 0x00, 0x00, 0x29, 0x00, 0x00, 0x00,  // 256 at 41
      0xA1, 0xA2, 0xA3, 0xB1, 0xB2};
  EXPECT_EQ(icon, expected);
  EXPECT_THAT(asked, ElementsAre(16, 256));
}

TEST(IconFile, EmptyEncodingFails) {
  const std::vector<int> sizes{16, 32};
  try {
    // The first size succeeds, so the failure comes from the second.
    writeIconFile(sizes, [](int size) { return size == 32 ? Bytes{} : Bytes{1}; });
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "Icon image encoding failed.");
  }
}

TEST(IconFile, OtherToolsReadRealPngEntries) {
  test::TestFolder folder;
  const std::vector<int> sizes{16, 32, 48, 256};
  std::vector<Bytes> pngs;
  const Bytes icon = writeIconFile(sizes, [&](int size) {
    const std::string name = "icon" + std::to_string(size) + ".png";
    // Half-transparent red, so the alpha channel is really used.
    const std::string arguments = "-f lavfi -i color=c=red@0.5:s=" + std::to_string(size) + "x" +
                                  std::to_string(size) + ",format=rgba -frames:v 1";
    // Kept so the picture read back can be compared with the one that went in.
    pngs.push_back(test::makeMedia(folder, name, arguments));
    return pngs.back();
  });
  ASSERT_EQ(pngs.size(), 4u);
  EXPECT_EQ(readU32(icon.data() + 6 + 12), 70u) << "first PNG follows the four entries";

  const std::string path = folder / "out.ico";
  test::writeBytes(path, icon);
  // Error output is merged in, so a warning from the tool would fail the comparison too.
  EXPECT_EQ(test::commandOutput("identify -format '%w×%h %[channels] ' '" + path + "' 2>&1"),
            "16×16 srgba 32×32 srgba 48×48 srgba 256×256 srgba ");
  // The 256 entry has width byte 0, so it wins only if 0 is read as 256.
  EXPECT_EQ(largestIconImage(icon), pngs[3]);
}

}  // namespace
}  // namespace corvelo
