/*
 * Builds short byte strings that imitate the leading bytes of image files and checks what
 * detectStillImageType makes of each. Small helpers join big-endian numbers, four-letter tags and
 * zero filler into PNG chunks, "ftyp" boxes and WebP headers, with no real picture data behind
 * them. One parameterised test body runs over the whole table of cases, so a new rule needs only a
 * new row.
 */
#include "engine/image_codecs/still_image_type.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine/bytes.hpp"
#include "engine/failure.hpp"

namespace corvelo {
namespace {

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes be32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The zero filler stands for `length` data bytes and the 4-byte CRC, which the detector never
// checks. A chunk thus takes 12 + length bytes, the step the detector's walk makes: after the
// 8-byte signature, an IHDR of 13 ends at 8 + 25 = 33.
Bytes pngChunk(const std::string& type, std::uint32_t length) {
  return join({be32(length), text(type), Bytes(length + 4, 0)});
}

const Bytes kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// The fixed part is 16 bytes: size, "ftyp", major brand and a zero version. One compatible brand
// gives a size of 20 and sits at offset 16. A `declaredSize` of 0 means the computed size.
Bytes ftyp(const std::string& major, std::initializer_list<std::string> compatible, std::uint32_t declaredSize = 0) {
  Bytes brands;
  for (const auto& brand : compatible) brands = join({brands, text(brand)});
  const auto size = static_cast<std::uint32_t>(16 + brands.size());
  return join({be32(declaredSize ? declaredSize : size), text("ftyp"), text(major), be32(0), brands});
}

// `chunk` must be four characters, so that `flags` lands at offset 20, where the detector looks
// for the animation bit 0x02 of a VP8X chunk.
Bytes webp(const std::string& chunk, std::uint8_t flags) {
  return join({text("RIFF"), be32(0), text("WEBP"), text(chunk), be32(10), Bytes{flags}, Bytes(20, 0)});
}

// `name` becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct TypeCase {
  const char* name;
  Bytes bytes;
  std::string expected;  // the type, or the failure sentence
};

class StillImageType : public testing::TestWithParam<TypeCase> {};

TEST_P(StillImageType, FollowsTheByteRules) {
  const TypeCase& c = GetParam();
  try {
    EXPECT_EQ(detectStillImageType(c.bytes), c.expected);
  } catch (const Failure& failure) {
    // Comparing with a std::string checks the text, not the pointer. A case that expects a type
    // also fails here when the detector refuses it.
    EXPECT_EQ(failure.what(), c.expected);
  }
}

const std::string kAnimatedPng = "Animated PNG input is not flattened; use a still image.";
const std::string kAnimatedWebp = "Animated WebP input is not flattened; use a still image.";
const std::string kAnimatedAvif = "Animated AVIF input is not flattened; use a still image.";
const std::string kAnimatedHeif = "Animated HEIF input is not flattened; use a still image.";
const std::string kUnknown = "Choose a static PNG, JPEG, WebP, AVIF or HEIC image.";
const std::string kUndecodable = "The source image could not be decoded.";

// In "png_truncated" the bad length sits at offset 33: added in 64 bits it passes the end, while
// in 32 bits it would wrap back to 29. The two "mif1" cases with "hevc" differ by "msf1", which
// turns the damaged-photo answer into the animation one.
INSTANTIATE_TEST_SUITE_P(
    Cases, StillImageType,
    testing::Values(
        TypeCase{"jpeg", {0xFF, 0xD8}, "jpg"},
        TypeCase{"png", join({kPngSignature, pngChunk("IHDR", 13), pngChunk("IDAT", 5)}), "png"},
        TypeCase{"apng", join({kPngSignature, pngChunk("IHDR", 13), pngChunk("acTL", 8), pngChunk("IDAT", 5)}),
                 kAnimatedPng},
        // acTL after the image data is not looked at.
        TypeCase{"png_late_actl", join({kPngSignature, pngChunk("IHDR", 13), pngChunk("IDAT", 5), pngChunk("acTL", 8)}),
                 "png"},
        // A chunk length running past the end stops the walk quietly.
        TypeCase{"png_truncated", join({kPngSignature, pngChunk("IHDR", 13), be32(0xFFFFFFF0), text("tEXt")}), "png"},
        TypeCase{"webp_lossy", webp("VP8 ", 0), "webp"},
        TypeCase{"webp_animated", webp("VP8X", 0x02), kAnimatedWebp},
        TypeCase{"webp_vp8x_alpha_only", webp("VP8X", 0x10), "webp"},
        TypeCase{"avif", ftyp("avif", {"mif1", "miaf"}), "avif"},
        TypeCase{"avif_compatible", ftyp("mif1", {"avif"}), "avif"},
        TypeCase{"avif_and_avis", ftyp("avif", {"avis", "msf1"}), kAnimatedAvif},
        TypeCase{"heic", ftyp("heic", {"mif1"}), "heic"},
        TypeCase{"heix", ftyp("mif1", {"heix"}), "heic"},
        TypeCase{"heif_sequence", ftyp("msf1", {"hevc", "heic"}), kAnimatedHeif},
        TypeCase{"heif_sequence_beside_a_still", ftyp("mif1", {"msf1", "hevc", "heic"}), kAnimatedHeif},
        // A still photo's brands with no primary image to read: damaged, not animated.
        TypeCase{"heic_without_its_image", ftyp("mif1", {"heic", "hevc"}), kUndecodable},
        // Brands past the box's declared end do not count.
        TypeCase{"brand_beyond_box", join({ftyp("mif1", {}, 16), text("avif")}), kUnknown},
        TypeCase{"mp4", ftyp("isom", {"iso2", "mp41"}), kUnknown},
        TypeCase{"gif", text("GIF89a\x01\x00\x01\x00"), kUnknown},
        TypeCase{"empty", {}, kUnknown}),
    [](const testing::TestParamInfo<TypeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvelo
