#include "engine/image/yuv_to_bgra.hpp"

extern "C" {
#include <libswscale/swscale.h>
}

namespace corvelo {
namespace {

// A 16.16 value rounded to a signed 16-bit integer, saturating.
std::int32_t roundTo16(std::int64_t value) {
  const std::int64_t rounded = (value + (1 << 15)) >> 16;
  if (rounded < -0x7FFF) return -0x8000;
  if (rounded > 0x7FFF) return 0x7FFF;
  return static_cast<std::int32_t>(rounded);
}

// The fixed-point coefficients swscale derives from the matrix's inverse
// table and the range, at neutral brightness, contrast and saturation.
YuvToBgra::Coefficients coefficientsFor(AVColorSpace space, AVColorRange range) {
  const int* inverse = sws_getCoefficients(space == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : space);
  std::int64_t crv = inverse[0];
  std::int64_t cbu = inverse[1];
  std::int64_t cgu = -inverse[2];
  std::int64_t cgv = -inverse[3];
  std::int64_t cy = 1 << 16;
  std::int64_t oy = 0;
  if (range != AVCOL_RANGE_JPEG) {
    cy = (cy * 255) / 219;
    oy = 16 << 16;
  } else {
    crv = (crv * 224) / 255;
    cbu = (cbu * 224) / 255;
    cgu = (cgu * 224) / 255;
    cgv = (cgv * 224) / 255;
  }
  return {roundTo16(oy * (1 << 9)), roundTo16(cy * (1 << 13)), roundTo16(crv * (1 << 13)),
          roundTo16(cgv * (1 << 13)), roundTo16(cgu * (1 << 13)), roundTo16(cbu * (1 << 13))};
}

// Values carry 30 bits of colour; beyond that they are clipped, below 0 too.
inline std::int32_t clip30(std::int32_t value) {
  return value < 0 ? 0 : (value > 0x3FFFFFFF ? 0x3FFFFFFF : value);
}

// One row, in swscale's own arithmetic: samples at 15 bits, scaled by 4,
// products summed with unsigned wrap-around, the 30-bit result's top byte
// kept. Written so that the compiler turns it into vector code; the
// machine's widest vectors are picked when the program starts.
__attribute__((target_clones("avx2", "default"), optimize("tree-vectorize"))) void convertPixels(
    const std::uint8_t* __restrict y, const std::uint8_t* __restrict u, const std::uint8_t* __restrict v,
    std::uint32_t* __restrict bgra, int width, YuvToBgra::Coefficients c) {
  for (int x = 0; x < width; ++x) {
    const std::int32_t luma = ((static_cast<std::int32_t>(y[x]) << 9) - c.yOffset) * c.yScale + (1 << 21);
    const auto blue = static_cast<std::uint32_t>((static_cast<std::int32_t>(u[x]) - 128) << 9);
    const auto red = static_cast<std::uint32_t>((static_cast<std::int32_t>(v[x]) - 128) << 9);
    const auto base = static_cast<std::uint32_t>(luma);
    const auto r = static_cast<std::int32_t>(base + red * static_cast<std::uint32_t>(c.vToR));
    const auto g = static_cast<std::int32_t>(base + red * static_cast<std::uint32_t>(c.vToG) +
                                             blue * static_cast<std::uint32_t>(c.uToG));
    const auto b = static_cast<std::int32_t>(base + blue * static_cast<std::uint32_t>(c.uToB));
    bgra[x] = static_cast<std::uint32_t>(clip30(b) >> 22) | static_cast<std::uint32_t>(clip30(g) >> 22) << 8 |
              static_cast<std::uint32_t>(clip30(r) >> 22) << 16 | 0xFF000000u;
  }
}

}  // namespace

YuvToBgra::YuvToBgra(AVColorSpace space, AVColorRange range) : c_(coefficientsFor(space, range)) {}

void YuvToBgra::convertRow(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, std::uint8_t* bgra,
                           int width) const {
  // The canvas's rows are 4-byte aligned; B, G, R, A in memory is one
  // little-endian word per pixel.
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
  convertPixels(y, u, v, reinterpret_cast<std::uint32_t*>(bgra), width, c_);
}

}  // namespace corvelo
