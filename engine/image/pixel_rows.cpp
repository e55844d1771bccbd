/*
 * Converts rows of four-byte pixels between straight and premultiplied colour, swapping red and
 * blue where RGBA meets the canvas order. Callers own the buffers and must supply width × 4 bytes
 * in them. Opaque pixels skip the arithmetic in three of the four loops, since scaling by 255
 * changes nothing.
 */
#include "engine/image/pixel_rows.hpp"

namespace corvelo {
namespace {

// c × a ÷ 255, rounded to nearest, without a division.
inline std::uint8_t scaleByAlpha(unsigned c, unsigned a) {
  // With c = 200 and a = 128, x is 25728, the sum with its high byte 25828, and the result 100
  // (exactly 100.39).
  const unsigned x = c * a + 128;
  return static_cast<std::uint8_t>((x + (x >> 8)) >> 8);
}

// c × 255 ÷ a, rounded to nearest; premultiplied values never exceed a, but
// damaged input might, so clamp.
inline std::uint8_t divideByAlpha(unsigned c, unsigned a) {
  // a must not be 0. Half of a rounds the quotient: 100 at alpha 128 gives 25564 / 128 = 199.
  const unsigned value = (c * 255 + a / 2) / a;
  return static_cast<std::uint8_t>(value > 255 ? 255 : value);
}

inline std::uint8_t clampByte(unsigned value) { return static_cast<std::uint8_t>(value > 255 ? 255 : value); }

}  // namespace

void premultiplyRow(const std::uint8_t* rgba, std::uint8_t* argb, int width) {
  for (int x = 0; x < width; ++x, rgba += 4, argb += 4) {
    const unsigned r = rgba[0], g = rgba[1], b = rgba[2], a = rgba[3];
    if (a == 255) {
      argb[0] = static_cast<std::uint8_t>(b);
      argb[1] = static_cast<std::uint8_t>(g);
      argb[2] = static_cast<std::uint8_t>(r);
      argb[3] = 255;
    } else {
      argb[0] = scaleByAlpha(b, a);
      argb[1] = scaleByAlpha(g, a);
      argb[2] = scaleByAlpha(r, a);
      argb[3] = static_cast<std::uint8_t>(a);
    }
  }
}

void unpremultiplyRow(const std::uint8_t* argb, std::uint8_t* rgba, int width) {
  for (int x = 0; x < width; ++x, argb += 4, rgba += 4) {
    const unsigned a = argb[3];
    if (a == 255) {
      rgba[0] = argb[2];
      rgba[1] = argb[1];
      rgba[2] = argb[0];
      rgba[3] = 255;
    } else if (a == 0) {
      // No colour survives at alpha 0, and divideByAlpha would divide by zero.
      rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0;
    } else {
      rgba[0] = divideByAlpha(argb[2], a);
      rgba[1] = divideByAlpha(argb[1], a);
      rgba[2] = divideByAlpha(argb[0], a);
      rgba[3] = static_cast<std::uint8_t>(a);
    }
  }
}

void overWhiteRow(const std::uint8_t* argb, std::uint8_t* bgrx, int width) {
  // Premultiplied "over": result = source + white × (1 − alpha) = c + 255 − a.
  for (int x = 0; x < width; ++x, argb += 4, bgrx += 4) {
    // At alpha 128 a channel of 100 becomes 100 + 127 = 227; only a channel above its alpha
    // reaches the clamp.
    const unsigned rest = 255u - argb[3];
    bgrx[0] = clampByte(argb[0] + rest);
    bgrx[1] = clampByte(argb[1] + rest);
    bgrx[2] = clampByte(argb[2] + rest);
    bgrx[3] = 255;
  }
}

void premultiplyBgraRowInPlace(std::uint8_t* bgra, int width) {
  for (int x = 0; x < width; ++x, bgra += 4) {
    const unsigned a = bgra[3];
    if (a == 255) continue;
    bgra[0] = scaleByAlpha(bgra[0], a);
    bgra[1] = scaleByAlpha(bgra[1], a);
    bgra[2] = scaleByAlpha(bgra[2], a);
  }
}

}  // namespace corvelo
