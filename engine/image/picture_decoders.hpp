#pragma once
// The decoders behind decodeStillImage: each turns one encoded file into an
// upright picture on a canvas, or fails with kUndecodableText. Pictures
// beyond the canvas limits are refused from their headers, before any pixel
// is decoded, with the oversize sentence of checkPhotoSize.
#include <cstdint>
#include <span>

#include "engine/image/canvas.hpp"

namespace corvelo {

inline constexpr const char* kUndecodableText = "The source image could not be decoded.";

Canvas decodeJpegPicture(std::span<const std::uint8_t> bytes);  // libjpeg-turbo, EXIF orientation applied
Canvas decodePngPicture(std::span<const std::uint8_t> bytes);   // libspng (the first frame of an APNG)
Canvas decodeWebpPicture(std::span<const std::uint8_t> bytes);  // libwebp (the first frame of an animation)
Canvas decodeAvifPicture(std::span<const std::uint8_t> bytes);  // libavif, rotation and mirroring applied
Canvas decodeHeifPicture(std::span<const std::uint8_t> bytes);  // libheif, its own transforms applied
// Whether libheif finds a primary still image in a HEIF container (a file
// that is only an image sequence has none).
bool heifHasPrimaryImage(std::span<const std::uint8_t> bytes);

// Sniffs the type and calls the matching decoder; kUndecodableText for
// bytes that none of them reads.
Canvas decodePicture(std::span<const std::uint8_t> bytes);

}  // namespace corvelo
