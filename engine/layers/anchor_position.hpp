#pragma once
// Where a box of w × h goes on a frame of W × H when aligned to one of the
// nine anchors ("top-left" … "bottom-right") inside an inset of `padding`
// percent of each side.
#include <string_view>

namespace corvelo {

struct LayerPoint {
  double x = 0;
  double y = 0;
  bool operator==(const LayerPoint&) const = default;
};

LayerPoint anchorPosition(std::string_view anchor, double padding, double W, double H, double w, double h);

}  // namespace corvelo
