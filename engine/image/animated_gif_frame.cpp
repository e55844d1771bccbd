#include "engine/image/animated_gif_frame.hpp"

#include "engine/gif/gif_source.hpp"

namespace corvelo {

Canvas renderAnimatedGifFrame(const RenderItem& item, double seconds, bool exactTiming) {
  const std::shared_ptr<GifSource> source = openGifSource(item.file, exactTiming);
  Canvas canvas(1, 1);  // replaced by one of the GIF's size, once its size is checked
  source->draw(canvas, seconds);
  return canvas;
}

}  // namespace corvelo
