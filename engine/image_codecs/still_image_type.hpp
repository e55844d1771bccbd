#pragma once
// Recognising still image files by their leading bytes.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace corvelo {

// "jpg", "png", "webp", "avif" or "heic". Reads the first 64 bytes, the chunk
// headers of a PNG up to its image data and the "ftyp" box of an ISO media
// file. Fails for animated PNG, WebP, AVIF and HEIF files with their own
// sentences, and with "Choose a static PNG, JPEG, WebP, AVIF or HEIC image."
// for anything else.
std::string detectStillImageType(std::span<const std::uint8_t> bytes);

// The brands of an ISO media file's leading "ftyp" box: the major brand, then
// the compatible brands up to the box's end or byte 4096, whichever comes
// first. Empty when the file does not start with such a box.
std::vector<std::string> ftypBrands(std::span<const std::uint8_t> bytes);

}  // namespace corvelo
