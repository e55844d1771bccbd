/*
 * Tests the ZIP writer from two sides. Fixed byte arrays pin the exact layout of a small and an
 * empty archive, and Python's zipfile and the unzip command confirm that other readers accept a
 * larger one. A last test checks the overload that reads the clock. The tool-based test needs
 * python3 and unzip on the machine.
 */
#include "engine/archive/stored_zip.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/archive/little_endian.hpp"
#include "engine/archive/test_command.hpp"
#include "engine/probe/test_media.hpp"
#include "engine/test_folder.hpp"

namespace corvelo {
namespace {

// The span points into the string without copying, so the string must be a variable that outlives
// the entries. A temporary would leave it dangling.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// 2024-03-05 14:07:09 local time.
constexpr DosTimestamp kStamp{(14 << 11) | (7 << 5) | 4, (44 << 9) | (3 << 5) | 5};

// The offsets follow from the record sizes: 30 + 5 + 2 puts the second header at 37, and 30 + 6
// more puts the directory at 73. Its two headers take 51 and 52 bytes, together 103, or 0x67.
TEST(StoredZip, WritesHeadersDirectoryAndEndRecordByteForByte) {
  const std::string hi = "hi";
  const std::string empty;
  const std::vector<ZipEntry> entries{{"a.txt", bytesOf(hi)}, {"\xC3\xA9.txt", bytesOf(empty)}};

  const Bytes expected{
      // local header of "a.txt" at 0
      0x50, 0x4B, 0x03, 0x04, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE4, 0x70, 0x65, 0x58,
      0xAC, 0x2A, 0x93, 0xD8, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,
      'a', '.', 't', 'x', 't', 'h', 'i',
      // local header of "é.txt" at 37: UTF-8 flag, CRC 0, sizes 0
      0x50, 0x4B, 0x03, 0x04, 0x14, 0x00, 0x00, 0x08, 0x00, 0x00, 0xE4, 0x70, 0x65, 0x58,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00,
      0xC3, 0xA9, '.', 't', 'x', 't',
      // central directory at 73
      0x50, 0x4B, 0x01, 0x02, 0x14, 0x00, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE4, 0x70, 0x65, 0x58,
      0xAC, 0x2A, 0x93, 0xD8, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      'a', '.', 't', 'x', 't',
      0x50, 0x4B, 0x01, 0x02, 0x14, 0x00, 0x14, 0x00, 0x00, 0x08, 0x00, 0x00, 0xE4, 0x70, 0x65, 0x58,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x25, 0x00, 0x00, 0x00,
      0xC3, 0xA9, '.', 't', 'x', 't',
      // end record: 2 entries, directory of 103 bytes at 73
      0x50, 0x4B, 0x05, 0x06, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00,
      0x67, 0x00, 0x00, 0x00, 0x49, 0x00, 0x00, 0x00, 0x00, 0x00};

  EXPECT_EQ(writeStoredZip(entries, kStamp), expected);
}

// With no entries both loops are skipped, leaving the 22-byte end record with zero counts, size
// and offset.
TEST(StoredZip, EmptyArchiveIsJustTheEndRecord) {
  const Bytes expected{0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(writeStoredZip({}, kStamp), expected);
}

TEST(StoredZip, OtherToolsReadItBack) {
  test::TestFolder folder;
  Bytes binary(70000);
  // The size needs more than 16 bits, which exercises the upper half of the size fields. Adding i
  // / 256 shifts the pattern by one in every block of 256, so the blocks differ from their
  // neighbours.
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  const std::string text = "frame text";
  // The second name is split into two literals because a hex escape takes in as many hex digits as
  // follow: joined, the "be" of "ber" would become part of \xBC.
  const std::vector<ZipEntry> entries{{"frame-0001-0-000s.png", binary},
                                      {"Bild \xC3\xBC" "ber.mp4", bytesOf(text)},
                                      {"empty.wav", {}}};
  const std::string path = folder / "out.zip";
  test::writeBytes(path, writeStoredZip(entries, kStamp));

  // Prints the directory as JSON. Data under 100 bytes comes as a list of byte values and longer
  // data as its length, which is why the first entry is compared with 70000. testzip gives None,
  // so null, when every CRC matches.
  const std::string script =
      "import json, sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "print(json.dumps({'bad': z.testzip(), 'entries': [{'name': i.filename, 'method': i.compress_type,\n"
      "  'flags': i.flag_bits, 'made': i.create_version, 'needed': i.extract_version, 'system': i.create_system,\n"
      "  'time': list(i.date_time), 'extra': len(i.extra), 'crc': i.CRC,\n"
      "  'data': list(z.read(i)) if len(z.read(i)) < 100 else len(z.read(i))} for i in z.infolist()]}))\n";
  const std::string scriptPath = folder.write("read.py", script);
  const auto read = nlohmann::json::parse(test::commandOutput("python3 '" + scriptPath + "' '" + path + "'"));

  EXPECT_TRUE(read["bad"].is_null());
  ASSERT_EQ(read["entries"].size(), 3u);
  const auto& first = read["entries"][0];
  EXPECT_EQ(first["name"], "frame-0001-0-000s.png");
  EXPECT_EQ(first["method"], 0);
  EXPECT_EQ(first["flags"], 0);
  EXPECT_EQ(first["made"], 20);
  EXPECT_EQ(first["needed"], 20);
  EXPECT_EQ(first["system"], 0);
  // Second 9 went in but 8 comes back: the field stores 9 / 2 = 4 and readers double it.
  EXPECT_EQ(first["time"], (nlohmann::json{2024, 3, 5, 14, 7, 8}));
  EXPECT_EQ(first["extra"], 0);
  EXPECT_EQ(first["data"], 70000);
  EXPECT_EQ(read["entries"][1]["name"], "Bild \xC3\xBC" "ber.mp4");
  EXPECT_EQ(read["entries"][1]["flags"], 0x0800);
  EXPECT_EQ(read["entries"][1]["data"], nlohmann::json(std::vector<int>(text.begin(), text.end())));
  EXPECT_EQ(read["entries"][2]["data"], nlohmann::json::array());

  // A second reader checks the archive as well. Its error output is merged in so that a failure
  // message shows up in the comparison.
  const std::string unzip = test::commandOutput("unzip -t '" + path + "' 2>&1");
  EXPECT_THAT(unzip, testing::HasSubstr("No errors detected"));
}

// The clock may step on while the archive is being written, so the stamp is bracketed between two
// readings instead of compared with one.
TEST(StoredZip, StampsTheLocalTimeOfWriting) {
  const DosTimestamp before = dosTimestampNow();
  const std::vector<ZipEntry> entries{{"a", {}}};
  const Bytes one = writeStoredZip(entries);
  const DosTimestamp after = dosTimestampNow();
  // Time and date sit at offsets 10 and 12 of the local header, after the signature (4 bytes),
  // version, flags and method (2 each).
  const DosTimestamp written{readU16(one.data() + 10), readU16(one.data() + 12)};
  // With the date in the upper 16 bits the pair compares as one number, so a run across midnight
  // still orders correctly.
  EXPECT_GE((written.date << 16) | written.time, (before.date << 16) | before.time);
  EXPECT_LE((written.date << 16) | written.time, (after.date << 16) | after.time);
}

}  // namespace
}  // namespace corvelo
