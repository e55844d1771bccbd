/*
 * Walks a buffer's boxes from moov through trak to tkhd and collects the headers of the wanted
 * tracks. findTrackHeaders does the walking and filtering, while readTrackHeader checks version
 * and length before it reads a field. The offsets it reports index that same buffer.
 */
#include "engine/probe/track_headers.hpp"

#include <algorithm>

#include "engine/probe/big_endian.hpp"
#include "engine/probe/box_walk.hpp"

namespace corvelo {
namespace {

// Offsets count from the start of the tkhd content. minimumSize ends just past the two-byte group:
// 34 + 2 = 36, or 46 + 2 = 48 in version 1.
struct HeaderLayout {
  std::uint64_t minimumSize;
  std::uint64_t trackIdOffset;
  std::uint64_t alternateGroupOffset;
};

// Version 1 widens the creation and modification times and the duration to
// 64 bits, moving the later fields.
constexpr HeaderLayout kVersion0{36, 12, 34};
constexpr HeaderLayout kVersion1{48, 20, 46};

std::optional<TrackHeader> readTrackHeader(std::span<const std::uint8_t> bytes, const Box& trak, const Box& tkhd) {
  const std::uint64_t length = tkhd.end - tkhd.contentStart;
  if (length < 1) return std::nullopt;
  const std::uint8_t version = bytes[tkhd.contentStart];
  if (version > 1) return std::nullopt;
  const HeaderLayout& layout = version == 0 ? kVersion0 : kVersion1;
  if (length < layout.minimumSize) return std::nullopt;
  TrackHeader header;
  header.trackId = readBe32(bytes, tkhd.contentStart + layout.trackIdOffset);
  header.alternateGroup = readBe16(bytes, tkhd.contentStart + layout.alternateGroupOffset);
  header.trakStart = trak.start;
  header.flagsOffset = tkhd.contentStart + 3;
  return header;
}

}  // namespace

std::optional<std::vector<TrackHeader>> findTrackHeaders(std::span<const std::uint8_t> bytes,
                                                         std::span<const std::uint32_t> wantedIds) {
  std::vector<TrackHeader> found;
  for (const Box& moov : walkBoxes(bytes, 0, bytes.size())) {
    if (moov.type != "moov") continue;
    for (const Box& trak : walkBoxes(bytes, moov.contentStart, moov.end)) {
      if (trak.type != "trak") continue;
      const auto children = walkBoxes(bytes, trak.contentStart, trak.end);
      const auto tkhd = std::find_if(children.begin(), children.end(), [](const Box& box) { return box.type == "tkhd"; });
      if (tkhd == children.end()) continue;
      const auto header = readTrackHeader(bytes, trak, *tkhd);
      // Unwanted tracks drop out before the duplicate check, so a repeated ID that was not asked
      // for does not void the result.
      if (!header || std::find(wantedIds.begin(), wantedIds.end(), header->trackId) == wantedIds.end()) continue;
      const bool metBefore = std::any_of(found.begin(), found.end(),
                                         [&](const TrackHeader& other) { return other.trackId == header->trackId; });
      if (metBefore) return std::nullopt;
      found.push_back(*header);
    }
  }
  // A wanted ID without a readable track is simply absent here, so an empty list differs from no
  // value, which means a repeated ID.
  return found;
}

}  // namespace corvelo
