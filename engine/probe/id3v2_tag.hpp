#pragma once
// ID3v2 tags that MP3, ADTS and FLAC files may carry before their first frame.
#include <cstddef>
#include <cstdint>
#include <span>

namespace corvelo {

// The offset of the first byte after the ID3v2 tags at the start of `bytes`
// (0 when there are none). A tag that claims more bytes than exist ends
// past the data; callers then find nothing there.
std::size_t skipId3v2Tags(std::span<const std::uint8_t> bytes);

}  // namespace corvelo
