/*
 * Packs PNG pictures into an icon file in two passes: first the header and directory, then the
 * picture bytes in the same order. The lengths are summed and checked beforehand, so the buffer is
 * reserved once and the narrower fields written later can hold their values.
 */
#include "engine/icon/icon_file.hpp"

#include <cstdint>
#include <stdexcept>

#include "engine/archive/little_endian.hpp"
#include "engine/failure.hpp"

namespace corvelo {
namespace {

// The width and height byte: 256 is written as 0.
std::uint8_t sizeByte(int size) { return static_cast<std::uint8_t>(size == 256 ? 0 : size); }

}  // namespace

Bytes packIconFile(std::span<const IconImage> images) {
  std::size_t total = kIconHeaderSize + kIconEntrySize * images.size();
  for (const IconImage& image : images) {
    // Each side is stored in one byte, where 257 would turn into 1.
    if (image.size < 1 || image.size > 256) throw std::invalid_argument("icon size out of range");
    total += image.png.size();
  }
  // The count field has 16 bits, offsets and lengths 32; as the total fits, so does each offset.
  if (images.size() > 0xFFFF || total > 0xFFFFFFFF) throw std::length_error("icon file too large");

  Bytes out;
  out.reserve(total);
  appendU16(out, 0);  // reserved
  appendU16(out, kIconImageType);
  appendU16(out, static_cast<std::uint16_t>(images.size()));
  // The first picture starts right after the directory, at 6 + 2 × 16 = 38 for two images, and
  // each next one where the last ends.
  std::size_t offset = kIconHeaderSize + kIconEntrySize * images.size();
  for (const IconImage& image : images) {
    out.push_back(sizeByte(image.size));  // width
    out.push_back(sizeByte(image.size));  // height
    out.push_back(0);                     // colour count
    out.push_back(0);                     // reserved
    appendU16(out, 1);                    // colour planes
    appendU16(out, 32);                   // bits per pixel
    appendU32(out, static_cast<std::uint32_t>(image.png.size()));
    appendU32(out, static_cast<std::uint32_t>(offset));
    offset += image.png.size();
  }
  for (const IconImage& image : images) out.insert(out.end(), image.png.begin(), image.png.end());
  return out;
}

Bytes writeIconFile(std::span<const int> sizes, const std::function<Bytes(int size)>& pngOf) {
  std::vector<IconImage> images;
  images.reserve(sizes.size());
  for (const int size : sizes) {
    Bytes png = pngOf(size);
    // Stops at the first empty answer; later sizes are not asked for.
    if (png.empty()) throw Failure("Icon image encoding failed.");
    images.push_back({size, std::move(png)});
  }
  return packIconFile(images);
}

}  // namespace corvelo
