/*
 * Expresses a picture's stored orientation as an EXIF number from 1 to 8 and turns or mirrors the
 * decoded canvas to match. exifOrientation and orientationOfRotationAndMirror both give that
 * number, so orientUpright needs a single set of cases. Numbers 5 to 8 exchange width and height;
 * uprightSize and orientUpright must agree on this, or a size read from the headers would differ
 * from the decoded canvas.
 */
#include "engine/image_codecs/picture_orientation.hpp"

#include <cstring>
#include <utility>

namespace corvelo {
namespace {

struct TiffReader {
  std::span<const std::uint8_t> tiff;
  bool littleEndian = false;

  // Subtracting from the size, instead of adding offset and length, avoids wrap-around for a huge
  // offset. With 20 bytes, has(18, 2) is true and has(19, 2) is false.
  bool has(std::size_t offset, std::size_t length) const {
    return offset <= tiff.size() && length <= tiff.size() - offset;
  }
  // Neither read function checks bounds; callers ask has() first or rely on the length test that
  // opens exifOrientation.
  std::uint32_t read16(std::size_t offset) const {
    const auto* p = tiff.data() + offset;
    return littleEndian ? (p[0] | p[1] << 8) : (p[0] << 8 | p[1]);
  }
  std::uint32_t read32(std::size_t offset) const {
    const auto* p = tiff.data() + offset;
    return littleEndian ? (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                           std::uint32_t{p[3]} << 24)
                        : (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
                           std::uint32_t{p[3]});
  }
};

}  // namespace

int exifOrientation(std::span<const std::uint8_t> payload) {
  static constexpr std::uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
  // The 8 extra bytes are the TIFF header: byte order, the number 42 and the offset of the first
  // directory. The fixed reads at 0, 2 and 4 below depend on them.
  if (payload.size() < sizeof kExifHeader + 8 || std::memcmp(payload.data(), kExifHeader, sizeof kExifHeader) != 0) {
    return 1;
  }
  TiffReader reader{payload.subspan(sizeof kExifHeader)};
  if (reader.tiff[0] == 'I' && reader.tiff[1] == 'I') {
    reader.littleEndian = true;
  } else if (!(reader.tiff[0] == 'M' && reader.tiff[1] == 'M')) {
    return 1;
  }
  if (reader.read16(2) != 42) return 1;
  // TIFF offsets count from the byte-order mark, which is why the reader's span starts after the
  // Exif header.
  const std::size_t ifd = reader.read32(4);
  if (!reader.has(ifd, 2)) return 1;
  const std::uint32_t entries = reader.read16(ifd);
  for (std::uint32_t i = 0; i < entries; ++i) {
    // A directory is a two-byte count followed by 12-byte entries: with ifd at 8, entry 0 starts
    // at 10 and entry 1 at 22.
    const std::size_t entry = ifd + 2 + std::size_t{i} * 12;
    // The count comes from the file and may promise more entries than the payload holds.
    if (!reader.has(entry, 12)) return 1;
    if (reader.read16(entry) != 0x0112) continue;
    if (reader.read16(entry + 2) != 3) return 1;  // a SHORT, as the format requires
    // The value field starts at byte 8 of the entry, and a SHORT fills its first two bytes in
    // either byte order.
    const std::uint32_t value = reader.read16(entry + 8);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

int orientationOfRotationAndMirror(int angle, int mirrorMode) {
  // The tables are indexed by quarter turns anticlockwise. One turn gives x' = y, y' = w − x;
  // exchanging left and right then makes x' = h − y, which is case 7 below, so kLeftRight[1] is 7.
  static constexpr int kNoMirror[4] = {1, 8, 3, 6};
  static constexpr int kLeftRight[4] = {2, 7, 4, 5};
  static constexpr int kTopBottom[4] = {4, 5, 2, 7};
  // % keeps the sign in C++, so −1 becomes 3 here, a quarter turn clockwise.
  const int turns = ((angle % 4) + 4) % 4;
  if (mirrorMode == 1) return kLeftRight[turns];
  if (mirrorMode == 0) return kTopBottom[turns];
  return kNoMirror[turns];
}

Canvas orientUpright(Canvas picture, int orientation) {
  if (orientation < 2 || orientation > 8) return picture;
  const double w = picture.width();
  const double h = picture.height();
  const bool swapsSides = orientation >= 5;
  // Stored pixel (x, y) → shown pixel (x', y'), with x' = xx·x + xy·y + x0
  // and y' = yx·x + yy·y + y0.
  cairo_matrix_t m;
  // cairo_matrix_init takes xx, yx, xy, yy, x0, y0. The offsets move the result back into the
  // canvas: in case 6 a 400 × 300 picture has x' = 300 − y, y' = x, so its top left corner lands
  // at (300, 0), the top right of a 300 × 400 canvas.
  switch (orientation) {
    case 2: cairo_matrix_init(&m, -1, 0, 0, 1, w, 0); break;     // mirrored left to right
    case 3: cairo_matrix_init(&m, -1, 0, 0, -1, w, h); break;    // half a turn
    case 4: cairo_matrix_init(&m, 1, 0, 0, -1, 0, h); break;     // mirrored top to bottom
    case 5: cairo_matrix_init(&m, 0, 1, 1, 0, 0, 0); break;      // transposed
    case 6: cairo_matrix_init(&m, 0, 1, -1, 0, h, 0); break;     // a quarter turn clockwise
    case 7: cairo_matrix_init(&m, 0, -1, -1, 0, h, w); break;    // transversed
    default: cairo_matrix_init(&m, 0, -1, 1, 0, 0, w); break;    // a quarter turn anticlockwise
  }
  Canvas upright(swapsSides ? picture.height() : picture.width(), swapsSides ? picture.width() : picture.height());
  upright.drawTransformed(picture, m);
  return upright;
}

FrameSize uprightSize(FrameSize stored, int orientation) {
  // The upper bound matters: orientUpright leaves a picture with orientation 9 as it is, so its
  // size must stay too.
  const bool swapsSides = orientation >= 5 && orientation <= 8;
  return swapsSides ? FrameSize{stored.height, stored.width} : stored;
}

}  // namespace corvelo
