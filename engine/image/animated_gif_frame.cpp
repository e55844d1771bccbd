#include "engine/image/animated_gif_frame.hpp"

#include "engine/failure.hpp"

namespace corvelo {

Canvas renderAnimatedGifFrame(const RenderItem&, double, bool) {
  throw Failure("Animated GIF frames are not available yet.");
}

}  // namespace corvelo
