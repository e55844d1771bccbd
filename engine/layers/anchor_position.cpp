/*
 * Splits the anchor at its first dash into row and column and places each axis by itself; a part
 * that names no edge centres the box on that axis.
 */
#include "engine/layers/anchor_position.hpp"

namespace corvelo {

LayerPoint anchorPosition(std::string_view anchor, double padding, double W, double H, double w, double h) {
  const double ix = W * padding / 100;
  const double iy = H * padding / 100;
  const std::size_t dash = anchor.find('-');
  const std::string_view row = anchor.substr(0, dash);
  const std::string_view column = dash == std::string_view::npos ? std::string_view() : anchor.substr(dash + 1);
  LayerPoint point;
  // With W 1000, padding 5 and w 200, ix is 50: left gives 50, right 750 and the centre 400, where
  // padding plays no part.
  point.x = column == "left" ? ix : column == "right" ? W - ix - w : (W - w) / 2;
  point.y = row == "top" ? iy : row == "bottom" ? H - iy - h : (H - h) / 2;
  return point;
}

}  // namespace corvelo
