#pragma once
// The decoders behind decodeStillImage: each turns one encoded file into an
// upright picture on a canvas, or fails with kUndecodableText. Pictures
// beyond the canvas limits are refused from their headers, before any pixel
// is decoded, with the oversize sentence of checkPhotoSize.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/image/canvas.hpp"
#include "engine/image/video_frame.hpp"

namespace corvelo {

inline constexpr const char* kUndecodableText = "The source image could not be decoded.";
// The page's sentence for a HEIC photo that no decoder here takes.
inline constexpr const char* kHeicUndecodableText =
    "This browser cannot decode this HEIC photo. Try current Safari on iPhone or Mac, or use a JPEG copy.";

// That failure naming the file, for a picture among many (joins); nothing
// when `failure` is another one.
std::optional<std::string> namedDecodeFailure(const char* failure, const std::string& fileName);

// libjpeg-turbo, EXIF orientation applied. With `cover`, a picture at least
// twice as large is decoded smaller in the DCT (by 2, 4 or 8), never below
// the size that still covers `cover` (upright pixels).
Canvas decodeJpegPicture(std::span<const std::uint8_t> bytes, std::optional<FrameSize> cover = std::nullopt);
Canvas decodePngPicture(std::span<const std::uint8_t> bytes);   // libspng (the first frame of an APNG)
Canvas decodeWebpPicture(std::span<const std::uint8_t> bytes);  // libwebp (the first frame of an animation)
Canvas decodeAvifPicture(std::span<const std::uint8_t> bytes);  // libavif, rotation and mirroring applied
Canvas decodeHeifPicture(std::span<const std::uint8_t> bytes);  // libheif, its own transforms applied
// Whether libheif finds a primary still image in a HEIF container (a file
// that is only an image sequence has none).
bool heifHasPrimaryImage(std::span<const std::uint8_t> bytes);

// Sniffs the type and calls the matching decoder; kUndecodableText for
// bytes that none of them reads. `cover` is passed to decoders that can
// decode a smaller picture cheaply; the others decode at full size.
Canvas decodePicture(std::span<const std::uint8_t> bytes, std::optional<FrameSize> cover = std::nullopt);

// The upright size the matching decoder's picture has, read from the headers
// alone: no pixel is decoded. Refuses what the headers tell (kUndecodableText,
// the oversize sentence) as the decoder would; a file damaged past its
// headers passes here and fails only when decoded.
FrameSize readPictureSize(std::span<const std::uint8_t> bytes);
FrameSize jpegPictureSize(std::span<const std::uint8_t> bytes);
FrameSize pngPictureSize(std::span<const std::uint8_t> bytes);
FrameSize webpPictureSize(std::span<const std::uint8_t> bytes);
FrameSize avifPictureSize(std::span<const std::uint8_t> bytes);
FrameSize heifPictureSize(std::span<const std::uint8_t> bytes);

}  // namespace corvelo
