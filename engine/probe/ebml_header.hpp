#pragma once
// The EBML header that opens every Matroska and WebM file.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace corvelo {

// The document type ("matroska", "webm", …) of the EBML header at the start
// of `bytes`, when that header is one this program reads: EBML version 1,
// read version 1 and document type version at most 4. Absent elements take
// their EBML defaults (versions 1, document type "matroska").
std::optional<std::string> readEbmlDocType(std::span<const std::uint8_t> bytes);

}  // namespace corvelo
