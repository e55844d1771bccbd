#pragma once
// Phone recordings that carry a spatial audio track ("apac") beside a stereo
// AAC alternative: the spatial track is hidden so that the stereo one is used.
#include <cstdint>
#include <optional>
#include <span>

#include "engine/bytes.hpp"

namespace corvelo {

// The file itself, or a rewritten copy (same name, media type and time) in
// which only the stereo track remains. Never fails: any doubt keeps the file.
MediaFile preferStereoTrack(const MediaFile& file);

// The rewrite on its own: the "apac" track's "trak" box becomes a "free" box
// and the "mp4a" track is marked enabled. Nothing unless both tracks are
// found once each and share a non-zero alternate group.
std::optional<Bytes> hideSpatialTrack(std::span<const std::uint8_t> bytes, std::uint32_t spatialTrackId,
                                      std::uint32_t stereoTrackId);

}  // namespace corvelo
