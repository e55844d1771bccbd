/*
 * Refuses a size that fitsCanvasLimits rejects by throwing PictureTooLarge with that size in its
 * text, and otherwise returns without effect.
 */
#include "engine/image/picture_limits.hpp"

#include <string>

#include "engine/failure.hpp"

namespace corvelo {

void checkPhotoSize(std::int64_t width, std::int64_t height) {
  if (fitsCanvasLimits(width, height)) return;
  throw PictureTooLarge("This image is " + std::to_string(width) + " \u00d7 " + std::to_string(height) +
                " pixels. Choose a photo up to 64 megapixels and 16,384 pixels per side.");
}

}  // namespace corvelo
