/*
 * Builds the archive in one growing buffer. A first pass over the entries checks the limits and
 * adds up the sizes, so nothing is written for an archive that will be refused. A second pass
 * writes headers and data and notes the facts of each entry, which the central directory then
 * repeats in the same order. Offsets are read from the buffer's length, so the order of the
 * appends decides their values.
 */
#include "engine/archive/stored_zip.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

#include <zlib.h>

#include "engine/archive/little_endian.hpp"

namespace corvelo {
namespace {

// Written low byte first, so 0x04034B50 comes out as 50 4B 03 04, which starts with "PK".
constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr std::uint32_t kEndRecordSignature = 0x06054B50;
constexpr std::uint16_t kVersion = 20;  // 2.0; as "version made by", host system 0 (MS-DOS)
constexpr std::uint16_t kUtf8NameFlag = 0x0800;
constexpr std::uint16_t kStored = 0;
// The fixed part of each record, without the name. A local header is the 4-byte signature plus the
// 26 bytes of appendCommonFields. These must match what is appended, since the limits and the
// reserve are computed from them.
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndRecordSize = 22;

// 0xFFFF and 0xFFFFFFFF mean "look in the ZIP64 record", so they are out too.
constexpr std::uint64_t kMax16 = 0xFFFE;
constexpr std::uint64_t kMax32 = 0xFFFFFFFE;

bool hasNonAscii(const std::string& name) {
  // The cast matters where char is signed: the byte 0xC3 would be negative there and never reach
  // 0x80.
  for (const char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

std::uint32_t crc32Of(std::span<const std::uint8_t> data) {
  // A null buffer asks zlib for the starting value. Empty data skips the loop and yields 0.
  uLong crc = ::crc32(0L, Z_NULL, 0);
  std::size_t done = 0;
  // zlib takes a 32-bit length per call.
  while (done < data.size()) {
    const std::size_t chunk = std::min<std::size_t>(data.size() - done, std::numeric_limits<uInt>::max());
    crc = ::crc32(crc, data.data() + done, static_cast<uInt>(chunk));
    done += chunk;
  }
  return static_cast<std::uint32_t>(crc);
}

// What the first write of an entry learns and its central header needs again, kept so that the CRC
// is computed once.
struct EntryFacts {
  std::uint16_t flags;
  std::uint32_t crc;
  std::uint32_t size;
  std::uint32_t offset;
};

// The fields that local and central headers share, from "version needed"
// to the name length.
void appendCommonFields(Bytes& out, const ZipEntry& entry, const EntryFacts& facts, DosTimestamp modified) {
  appendU16(out, kVersion);
  appendU16(out, facts.flags);
  appendU16(out, kStored);
  appendU16(out, modified.time);
  appendU16(out, modified.date);
  appendU32(out, facts.crc);
  appendU32(out, facts.size);  // compressed
  appendU32(out, facts.size);  // uncompressed
  appendU16(out, static_cast<std::uint16_t>(entry.name.size()));
  appendU16(out, 0);  // extra field length
}

void appendName(Bytes& out, const std::string& name) { out.insert(out.end(), name.begin(), name.end()); }

}  // namespace

Bytes writeStoredZip(std::span<const ZipEntry> entries, DosTimestamp modified) {
  // The largest count let through is 65,534.
  if (entries.size() > kMax16) throw std::length_error("too many ZIP entries");
  std::uint64_t localPart = 0;
  std::uint64_t centralPart = 0;
  for (const ZipEntry& entry : entries) {
    if (entry.name.size() > kMax16 || entry.data.size() > kMax32) throw std::length_error("ZIP entry too large");
    // The sums are 64-bit, so they cannot wrap before the check below, which in turn makes the
    // later casts to 32 bits lossless.
    localPart += kLocalHeaderSize + entry.name.size() + entry.data.size();
    centralPart += kCentralHeaderSize + entry.name.size();
  }
  if (localPart > kMax32 || centralPart > kMax32) throw std::length_error("ZIP archive too large");

  Bytes out;
  out.reserve(static_cast<std::size_t>(localPart + centralPart + kEndRecordSize));
  std::vector<EntryFacts> facts;
  facts.reserve(entries.size());
  for (const ZipEntry& entry : entries) {
    // The offset is the buffer's length before the header is appended, so it points at the
    // signature. The first entry has 0.
    const EntryFacts entryFacts{hasNonAscii(entry.name) ? kUtf8NameFlag : std::uint16_t{0}, crc32Of(entry.data),
                                static_cast<std::uint32_t>(entry.data.size()),
                                static_cast<std::uint32_t>(out.size())};
    facts.push_back(entryFacts);
    appendU32(out, kLocalHeaderSignature);
    appendCommonFields(out, entry, entryFacts, modified);
    appendName(out, entry.name);
    out.insert(out.end(), entry.data.begin(), entry.data.end());
  }

  const auto centralOffset = static_cast<std::uint32_t>(out.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    appendU32(out, kCentralHeaderSignature);
    appendU16(out, kVersion);  // made by
    appendCommonFields(out, entries[i], facts[i], modified);
    appendU16(out, 0);  // comment length
    appendU16(out, 0);  // disk number start
    appendU16(out, 0);  // internal attributes
    appendU32(out, 0);  // external attributes
    appendU32(out, facts[i].offset);
    appendName(out, entries[i].name);
  }
  // Taken before the end record is appended, so it covers the central headers alone.
  const auto centralSize = static_cast<std::uint32_t>(out.size() - centralOffset);

  const auto count = static_cast<std::uint16_t>(entries.size());
  appendU32(out, kEndRecordSignature);
  appendU16(out, 0);  // this disk
  appendU16(out, 0);  // disk with the central directory
  // Entries on this disk, then entries in total: equal, as there is one disk.
  appendU16(out, count);
  appendU16(out, count);
  appendU32(out, centralSize);
  appendU32(out, centralOffset);
  appendU16(out, 0);  // comment length
  return out;
}

// The clock is read once, so the entries share one stamp.
Bytes writeStoredZip(std::span<const ZipEntry> entries) { return writeStoredZip(entries, dosTimestampNow()); }

}  // namespace corvelo
