#pragma once
// The track headers ("tkhd") of an ISO base media file, found by walking
// its boxes rather than by a full parse.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace corvelo {

struct TrackHeader {
  std::uint32_t trackId = 0;
  std::uint16_t alternateGroup = 0;
  std::uint64_t trakStart = 0;    // where the track's "trak" box begins
  std::uint64_t flagsOffset = 0;  // the byte holding the low flag bits of the "tkhd"
};

// The headers of the tracks with the wanted IDs, in file order, walking each
// top-level "moov", each of its "trak" boxes and each track's first "tkhd".
// Nothing when one of the wanted IDs is met twice. Tracks whose header is of
// a version above 1 or too short for its version are passed over.
std::optional<std::vector<TrackHeader>> findTrackHeaders(std::span<const std::uint8_t> bytes,
                                                         std::span<const std::uint32_t> wantedIds);

}  // namespace corvelo
