/*
 * Works out which part of a source picture is drawn and where it lands in the frame. The placement
 * begins as the whole source over the whole frame, which is already the answer for "fill"; "cover"
 * then narrows the crop and "contain" narrows the target. Any other fit is treated as "contain".
 */
#include "engine/transcode/picture_fit.hpp"

#include <algorithm>
#include <cmath>

namespace corvelo {
namespace {

int evenAtLeastTwo(double value, int limit) {
  // Halving, rounding and doubling gives the nearest even size: 67.8 becomes 68. The limit must be
  // at least 2 for std::clamp.
  const int even = 2 * static_cast<int>(std::lround(value / 2));
  return std::clamp(even, 2, limit);
}

int evenDown(int value) { return value & ~1; }

}  // namespace

PicturePlacement placePicture(int sourceWidth, int sourceHeight, double pixelAspect, int frameWidth,
                              int frameHeight, const std::string& fit) {
  PicturePlacement place;
  place.cropWidth = sourceWidth;
  place.cropHeight = sourceHeight;
  place.width = frameWidth;
  place.height = frameHeight;
  if (fit == "fill") return place;

  // A zero, negative or NaN aspect counts as square pixels.
  const double aspect = pixelAspect > 0 ? pixelAspect : 1.0;
  const double shownWidth = sourceWidth * aspect;
  const double ratioX = frameWidth / shownWidth;
  const double ratioY = static_cast<double>(frameHeight) / sourceHeight;
  if (fit == "cover") {
    // The window of the source that stays visible, back in source pixels.
    const double ratio = std::max(ratioX, ratioY);
    place.cropWidth = std::clamp(static_cast<int>(std::lround(frameWidth / ratio / aspect)), 1, sourceWidth);
    place.cropHeight = std::clamp(static_cast<int>(std::lround(frameHeight / ratio)), 1, sourceHeight);
    // Rounded down to even: 161 less a crop of 91 leaves 35 on each side, so the crop starts at
    // 34.
    place.cropX = evenDown((sourceWidth - place.cropWidth) / 2);
    place.cropY = evenDown((sourceHeight - place.cropHeight) / 2);
    return place;
  }
  // contain
  const double ratio = std::min(ratioX, ratioY);
  place.width = evenAtLeastTwo(shownWidth * ratio, frameWidth);
  place.height = evenAtLeastTwo(sourceHeight * ratio, frameHeight);
  place.x = evenDown((frameWidth - place.width) / 2);
  place.y = evenDown((frameHeight - place.height) / 2);
  return place;
}

}  // namespace corvelo
