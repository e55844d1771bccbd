/*
 * Tests the reader on files made by the packer. Intact ones check which entry is chosen; an empty
 * file and copies of one good file, each damaged in a single place, check which of the two
 * messages comes back.
 */
#include "engine/icon/largest_icon_image.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/failure.hpp"
#include "engine/icon/icon_file.hpp"

namespace corvelo {
namespace {

std::string iconFailureOf(const Bytes& icon) {
  try {
    largestIconImage(icon);
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "(no failure)";
}

void setU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST(LargestIconImage, PicksTheWidestEntryCountingZeroAs256) {
  // 256 is stored as width 0, which read literally would lose to 48.
  const std::vector<IconImage> bigFirst{{256, {1, 1}}, {48, {2, 2, 2}}};
  EXPECT_EQ(largestIconImage(packIconFile(bigFirst)), (Bytes{1, 1}));
  const std::vector<IconImage> ascending{{16, {1}}, {32, {2}}, {128, {3, 3}}};
  EXPECT_EQ(largestIconImage(packIconFile(ascending)), (Bytes{3, 3}));
  const std::vector<IconImage> equal{{48, {4}}, {48, {5}}};
  EXPECT_EQ(largestIconImage(packIconFile(equal)), (Bytes{4}));
}

TEST(LargestIconImage, RefusesBadDirectoriesAndPayloads) {
  const std::vector<IconImage> two{{16, {1, 2, 3}}, {32, {4, 5}}};
  const Bytes good = packIconFile(two);  // 32 at offset 41, 2 bytes, file of 43
  const std::string directory = "Invalid ICO directory.";
  const std::string payload = "Invalid ICO payload.";

  struct Case {
    const char* what;
    Bytes icon;
    std::string message;
  };
  std::vector<Case> cases;
  cases.push_back({"empty file", {}, directory});
  cases.push_back({"header cut short", Bytes(good.begin(), good.begin() + 5), directory});
  Bytes reserved = good;
  reserved[0] = 1;
  cases.push_back({"reserved not 0", reserved, directory});
  Bytes cursor = good;
  cursor[2] = 2;
  cases.push_back({"cursor type", cursor, directory});
  Bytes none = good;
  none[4] = 0;
  cases.push_back({"no images", none, directory});
  Bytes eight = good;
  eight[4] = 8;
  cases.push_back({"eight images", eight, directory});
  // Two entries end at 6 + 2 × 16 = 38, so 37 bytes cut the second one short.
  cases.push_back({"directory cut short", Bytes(good.begin(), good.begin() + 37), directory});
  // The directory is intact, but the chosen picture needs bytes 41 and 42, and the file ends after
  // 42 bytes.
  cases.push_back({"data cut short", Bytes(good.begin(), good.end() - 1), payload});
  Bytes wrapping = good;
  // Byte 34 starts the second entry's offset field; with its size of 2 the 32-bit sum would be 1.
  setU32(wrapping, 6 + 16 + 12, 0xFFFFFFFF);  // offset + size would wrap in 32 bits
  cases.push_back({"offset wraps", wrapping, payload});
  Bytes huge = good;
  // Added to offset 41 this gives 25 in 32 bits, so the sum has to be wider here too.
  setU32(huge, 6 + 16 + 8, 0xFFFFFFF0);
  cases.push_back({"size beyond the file", huge, payload});

  for (const Case& c : cases) EXPECT_EQ(iconFailureOf(c.icon), c.message) << c.what;
  EXPECT_EQ(iconFailureOf(good), "(no failure)");
}

}  // namespace
}  // namespace corvelo
