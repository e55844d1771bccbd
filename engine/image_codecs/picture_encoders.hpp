#pragma once
// The in-process PNG and JPEG encoders behind encodeImage. Both read the
// canvas row by row; neither copies it.
#include "engine/bytes.hpp"
#include "engine/image/canvas.hpp"

namespace corvelo {

inline constexpr const char* kCannotEncodeText = "This browser cannot encode the requested image format.";

// How hard zlib works: outputs take whichever of its default matching and
// Huffman codes alone makes the smaller file; pictures made only to be shown
// or decoded again soon use its fastest level.
enum class PngEffort { normal, fast };
inline constexpr PngEffort kFastPng = PngEffort::fast;

// Whether the PNG carries an alpha channel: only when some pixel is not fully
// opaque, or always (icon entries are 32-bit pictures whatever they show).
enum class PngAlpha { whenNeeded, always };

// A lossless PNG (libspng): RGB for an opaque canvas, else RGBA.
Bytes encodePng(const Canvas& canvas, PngEffort effort = PngEffort::normal, PngAlpha alpha = PngAlpha::whenNeeded);

// A baseline JPEG (libjpeg-turbo, 4:2:0) at `quality` 0–100 on libjpeg's
// scale, with the canvas laid over white.
Bytes encodeJpeg(const Canvas& canvas, int quality);

}  // namespace corvelo
