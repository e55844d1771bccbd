#pragma once
// Where a picture lands when it is fitted into a frame of another size:
// "contain" scales by the smaller ratio and centres it on black, "cover"
// scales by the larger ratio and crops the overflow evenly, "fill" stretches.
#include <string>

namespace corvelo {

struct PicturePlacement {
  // The part of the source that is drawn, in source pixels.
  int cropX = 0, cropY = 0, cropWidth = 0, cropHeight = 0;
  // Where it is drawn in the frame. Offsets and sizes are even so that 4:2:0
  // chroma lines up with luma.
  int x = 0, y = 0, width = 0, height = 0;
};

// `pixelAspect` stretches the source horizontally (1 for square pixels).
PicturePlacement placePicture(int sourceWidth, int sourceHeight, double pixelAspect, int frameWidth,
                              int frameHeight, const std::string& fit);

}  // namespace corvelo
