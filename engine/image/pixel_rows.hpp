#pragma once
// Row conversions between straight RGBA bytes (what pictures go in and out
// as) and Cairo's premultiplied ARGB32 words (what canvases hold). The words
// are 0xAARRGGBB in native byte order, so on the little-endian machines we
// build for the bytes in memory read B, G, R, A.
#include <bit>
#include <cstdint>

namespace corvelo {

static_assert(std::endian::native == std::endian::little,
              "canvas rows are laid out for little-endian machines");

// `width` pixels of straight RGBA → premultiplied ARGB32. `rgba` and `argb`
// may be the same memory (the conversion reads each pixel before writing it).
void premultiplyRow(const std::uint8_t* rgba, std::uint8_t* argb, int width);

// `width` premultiplied ARGB32 pixels → straight RGBA. The two may not overlap.
void unpremultiplyRow(const std::uint8_t* argb, std::uint8_t* rgba, int width);

// Premultiplied ARGB32 laid over opaque white, written as B, G, R, X bytes
// (X = 255): exactly what drawing the row over a white canvas gives.
void overWhiteRow(const std::uint8_t* argb, std::uint8_t* bgrx, int width);

// Premultiplies straight B, G, R, A bytes in place (decoders that can only
// produce straight BGRA write into the canvas, then call this).
void premultiplyBgraRowInPlace(std::uint8_t* bgra, int width);

}  // namespace corvelo
