#pragma once
// A ZIP archive of stored (uncompressed) entries, written in one pass into
// memory: a local header and the data for each entry, then the central
// directory and the end record. Used for image sequences and for several
// outputs downloaded at once ("corvelo-exports.zip").
//
// Every header says version 2.0; the UTF-8 name flag (bit 11) is set only
// for names holding non-ASCII characters. No directories, data descriptors,
// extra fields, comments or ZIP64 records are written.
#include <cstdint>
#include <span>
#include <string>

#include "engine/archive/dos_time.hpp"
#include "engine/bytes.hpp"

namespace corvelo {

// One file of the archive. The data is read, not copied, until the archive
// is written; it must outlive the call.
struct ZipEntry {
  std::string name;  // UTF-8, as the reader should show it
  std::span<const std::uint8_t> data;
};

inline constexpr const char* kZipMimeType = "application/zip";

// The archive of `entries` in the given order, each stamped with `modified`.
// Throws std::length_error when the archive would need ZIP64 (more than
// 65,535 entries, a name over 65,535 bytes, or sizes and offsets beyond
// 32 bits); the callers' own limits keep far below that.
Bytes writeStoredZip(std::span<const ZipEntry> entries, DosTimestamp modified);

// The same, stamped with the local time of writing.
Bytes writeStoredZip(std::span<const ZipEntry> entries);

}  // namespace corvelo
