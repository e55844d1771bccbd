#include "engine/gif/gif_picture.hpp"

#include "engine/gif/gif_source.hpp"

namespace corvelo {

Canvas decodeGifPicture(std::span<const std::uint8_t> bytes) {
  GifSource source(bytes, false);
  Canvas canvas(1, 1);  // replaced by one of the GIF's size
  source.drawWith(bytes, canvas, 0);
  return canvas;
}

}  // namespace corvelo
