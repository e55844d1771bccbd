#include "engine/image/picture_decoders.hpp"

#include <algorithm>
#include <cstring>

#include "engine/failure.hpp"
#include "engine/gif/gif_picture.hpp"
#include "engine/image/still_image_type.hpp"

namespace corvelo {
namespace {

bool startsWith(std::span<const std::uint8_t> bytes, std::size_t offset, const char* text) {
  const std::size_t length = std::strlen(text);
  return bytes.size() >= offset + length && std::memcmp(bytes.data() + offset, text, length) == 0;
}

bool hasBrand(const std::vector<std::string>& brands, std::initializer_list<const char*> wanted) {
  return std::any_of(brands.begin(), brands.end(), [&](const std::string& brand) {
    return std::any_of(wanted.begin(), wanted.end(), [&](const char* one) { return brand == one; });
  });
}

}  // namespace

// Like a browser, the decoder goes by the content, not by the name or the
// declared type, and shows the first picture of an animated file.
Canvas decodePicture(std::span<const std::uint8_t> bytes, std::optional<FrameSize> cover) {
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
    return decodeJpegPicture(bytes, cover);
  }
  if (bytes.size() >= 8 && bytes[0] == 0x89 && startsWith(bytes, 1, "PNG\r\n\x1a\n")) return decodePngPicture(bytes);
  if (startsWith(bytes, 0, "RIFF") && startsWith(bytes, 8, "WEBP")) return decodeWebpPicture(bytes);
  if (startsWith(bytes, 0, "GIF87a") || startsWith(bytes, 0, "GIF89a")) return decodeGifPicture(bytes);
  const auto brands = ftypBrands(bytes);
  if (hasBrand(brands, {"avif", "avis"})) {
    try {
      return decodeAvifPicture(bytes);
    } catch (const Failure&) {
      // libheif reads some files libavif refuses (an alpha image whose
      // properties are split over two boxes); the first refusal stands when it cannot.
      try {
        return decodeHeifPicture(bytes);
      } catch (const Failure&) {
      }
      throw;
    }
  }
  if (hasBrand(brands, {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"})) {
    return decodeHeifPicture(bytes);
  }
  throw Failure(kUndecodableText);
}

}  // namespace corvelo
