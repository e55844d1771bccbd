#include "engine/image_codecs/still_image_type.hpp"

#include <algorithm>
#include <cstring>

#include "engine/failure.hpp"
#include "engine/image_codecs/picture_decoders.hpp"

namespace corvelo {
namespace {

std::uint32_t bigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

bool hasText(std::span<const std::uint8_t> bytes, std::size_t offset, const char* text) {
  const std::size_t length = std::strlen(text);
  return offset + length <= bytes.size() && std::memcmp(bytes.data() + offset, text, length) == 0;
}

bool contains(const std::vector<std::string>& brands, std::initializer_list<const char*> wanted) {
  return std::any_of(brands.begin(), brands.end(), [&](const std::string& brand) {
    return std::any_of(wanted.begin(), wanted.end(), [&](const char* one) { return brand == one; });
  });
}

// Walks the chunks after the signature up to the image data; an animation
// control chunk before it makes the file an animated PNG.
void refuseAnimatedPng(std::span<const std::uint8_t> bytes) {
  std::uint64_t offset = 8;
  while (offset + 8 <= bytes.size()) {
    const std::uint32_t length = bigEndian32(bytes.data() + offset);
    if (hasText(bytes, offset + 4, "acTL")) {
      throw Failure("Animated PNG input is not flattened; use a still image.");
    }
    if (hasText(bytes, offset + 4, "IDAT") || hasText(bytes, offset + 4, "IEND")) return;
    offset += 12 + std::uint64_t{length};
  }
}

}  // namespace

std::vector<std::string> ftypBrands(std::span<const std::uint8_t> bytes) {
  std::vector<std::string> brands;
  if (bytes.size() < 12 || !hasText(bytes, 4, "ftyp")) return brands;
  brands.emplace_back(reinterpret_cast<const char*>(bytes.data() + 8), 4);
  const std::uint64_t end =
      std::min<std::uint64_t>({bigEndian32(bytes.data()), 4096, static_cast<std::uint64_t>(bytes.size())});
  for (std::uint64_t offset = 16; offset + 4 <= end; offset += 4) {
    brands.emplace_back(reinterpret_cast<const char*>(bytes.data() + offset), 4);
  }
  return brands;
}

std::string detectStillImageType(std::span<const std::uint8_t> bytes) {
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) return "jpg";
  if (bytes.size() >= 4 && bytes[0] == 0x89 && hasText(bytes, 1, "PNG")) {
    refuseAnimatedPng(bytes);
    return "png";
  }
  if (hasText(bytes, 0, "RIFF") && hasText(bytes, 8, "WEBP")) {
    if (hasText(bytes, 12, "VP8X") && bytes.size() > 20 && (bytes[20] & 0x02) != 0) {
      throw Failure("Animated WebP input is not flattened; use a still image.");
    }
    return "webp";
  }
  const auto brands = ftypBrands(bytes);
  if (!brands.empty()) {
    if (contains(brands, {"avis"})) throw Failure("Animated AVIF input is not flattened; use a still image.");
    if (contains(brands, {"avif"})) return "avif";
    // Phones list "hevc" beside "mif1" and "heic" in still photos too: such a
    // file is a still photo when it holds a primary image. One that calls
    // itself a still image first and names no image sequence, but whose
    // primary image cannot be read, is a damaged photo, not an animation.
    if (contains(brands, {"hevc", "hevx"}) &&
        !(contains(brands, {"heic", "heix", "heim", "heis", "mif1"}) && heifHasPrimaryImage(bytes))) {
      const bool stillFirst = brands.front() == "mif1" || brands.front() == "heic" || brands.front() == "heix";
      if (stillFirst && !contains(brands, {"msf1"})) throw Failure(kUndecodableText);
      throw Failure("Animated HEIF input is not flattened; use a still image.");
    }
    if (contains(brands, {"heic", "heix", "heim", "heis"})) return "heic";
  }
  throw Failure("Choose a static PNG, JPEG, WebP, AVIF or HEIC image.");
}

}  // namespace corvelo
