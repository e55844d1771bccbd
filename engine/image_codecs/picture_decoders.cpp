/*
 * Chooses a decoder by a file's content and uses it to read either the whole picture or only its
 * size. sniffPicture decides for both decodePicture and readPictureSize, so they agree on the
 * format of the same bytes. In both, AVIF gets a second try with the HEIF decoder, and an unknown
 * format ends in a Failure. namedDecodeFailure works on the text of such failures, giving a
 * sentence that names the file.
 */
#include "engine/image_codecs/picture_decoders.hpp"

#include <algorithm>
#include <cstring>

#include "engine/failure.hpp"
#include "engine/gif/gif_picture.hpp"
#include "engine/gif/gif_source.hpp"
#include "engine/image/picture_limits.hpp"
#include "engine/image_codecs/still_image_type.hpp"

namespace corvelo {
namespace {

// The length is tested before memcmp, so short or empty input gives false and nothing past its end
// is read. `text` cannot contain a zero byte, since strlen would stop there.
bool startsWith(std::span<const std::uint8_t> bytes, std::size_t offset, const char* text) {
  const std::size_t length = std::strlen(text);
  return bytes.size() >= offset + length && std::memcmp(bytes.data() + offset, text, length) == 0;
}

bool hasBrand(const std::vector<std::string>& brands, std::initializer_list<const char*> wanted) {
  return std::any_of(brands.begin(), brands.end(), [&](const std::string& brand) {
    return std::any_of(wanted.begin(), wanted.end(), [&](const char* one) { return brand == one; });
  });
}

enum class PictureCodec { jpeg, png, webp, gif, avif, heif, unknown };

PictureCodec sniffPicture(std::span<const std::uint8_t> bytes) {
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return PictureCodec::jpeg;
  if (bytes.size() >= 8 && bytes[0] == 0x89 && startsWith(bytes, 1, "PNG\r\n\x1a\n")) return PictureCodec::png;
  // RIFF also wraps other formats, such as WAV, so the form name at byte 8 is needed as well;
  // bytes 4 to 7 hold a size and are skipped.
  if (startsWith(bytes, 0, "RIFF") && startsWith(bytes, 8, "WEBP")) return PictureCodec::webp;
  if (startsWith(bytes, 0, "GIF87a") || startsWith(bytes, 0, "GIF89a")) return PictureCodec::gif;
  const auto brands = ftypBrands(bytes);
  // AVIF has to be tested before HEIF, because AVIF files often list the general brand mif1 too.
  // Brands avif and mif1 together give avif here; in the other order they would give heif.
  if (hasBrand(brands, {"avif", "avis"})) return PictureCodec::avif;
  if (hasBrand(brands, {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"})) return PictureCodec::heif;
  return PictureCodec::unknown;
}

// libheif reads some AVIF files libavif refuses (an alpha image whose
// properties are split over two boxes); the first refusal stands when it
// cannot.
template <class Avif, class Heif>
auto avifThenHeif(Avif avif, Heif heif) {
  // Only a Failure leads to the second try; an exception of another type leaves at once. Both
  // callables must return the same type, as the return type is deduced from both.
  try {
    return avif();
  } catch (const Failure&) {
    try {
      return heif();
    } catch (const Failure&) {
    }
    // Outside the inner handler the current exception is again the one from avif(), so this
    // rethrows the first refusal.
    throw;
  }
}

}  // namespace

// Like a browser, the decoder goes by the content, not by the name or the
// declared type, and shows the first picture of an animated file.
Canvas decodePicture(std::span<const std::uint8_t> bytes, std::optional<FrameSize> cover) {
  switch (sniffPicture(bytes)) {
    case PictureCodec::jpeg: return decodeJpegPicture(bytes, cover);
    case PictureCodec::png: return decodePngPicture(bytes);
    case PictureCodec::webp: return decodeWebpPicture(bytes);
    case PictureCodec::gif: return decodeGifPicture(bytes);
    case PictureCodec::avif:
      return avifThenHeif([&] { return decodeAvifPicture(bytes); }, [&] { return decodeHeifPicture(bytes); });
    case PictureCodec::heif: return decodeHeifPicture(bytes);
    // Without a default case, compilers can warn when a new PictureCodec is not handled here.
    case PictureCodec::unknown: break;
  }
  throw Failure(kUndecodableText);
}

FrameSize readPictureSize(std::span<const std::uint8_t> bytes) {
  switch (sniffPicture(bytes)) {
    case PictureCodec::jpeg: return jpegPictureSize(bytes);
    case PictureCodec::png: return pngPictureSize(bytes);
    case PictureCodec::webp: return webpPictureSize(bytes);
    case PictureCodec::gif: {
      const GifSource gif(bytes, false);
      // jpegPictureSize checks the limits itself; for a GIF they are checked here, before the size
      // is handed out.
      checkPhotoSize(gif.width(), gif.height());
      return {gif.width(), gif.height()};
    }
    case PictureCodec::avif:
      return avifThenHeif([&] { return avifPictureSize(bytes); }, [&] { return heifPictureSize(bytes); });
    case PictureCodec::heif: return heifPictureSize(bytes);
    case PictureCodec::unknown: break;
  }
  throw Failure(kUndecodableText);
}

// Failures are recognised by their whole text, not by pointer, so `failure` must be a valid string
// and an equal copy matches too.
std::optional<std::string> namedDecodeFailure(const char* failure, const std::string& fileName) {
  // The page's HEIC sentence speaks of browsers; away from the page, say
  // what the user can do.
  if (std::strcmp(failure, kHeicUndecodableText) == 0) {
    return "Corvelo cannot decode the HEIC photo " + fileName + "; convert it to JPEG with another program first.";
  }
  // Other failures, such as the one for an oversized picture, give nullopt, which tells the caller
  // that there is no reworded sentence.
  if (std::strcmp(failure, kUndecodableText) != 0) return std::nullopt;
  return "The source image " + fileName + " could not be decoded.";
}

}  // namespace corvelo
