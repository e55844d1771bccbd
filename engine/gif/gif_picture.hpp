#pragma once
// The picture of a GIF file as a still image: its first frame on a canvas
// of the logical screen's size.
#include <cstdint>
#include <span>

#include "engine/image/canvas.hpp"

namespace corvelo {

// Fails with the GIF reader's sentences.
Canvas decodeGifPicture(std::span<const std::uint8_t> bytes);

}  // namespace corvelo
