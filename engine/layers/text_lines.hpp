#pragma once
// The lines of a caption, shaped by Pango in the system's sans-serif face at
// weight 600 and a size given in pixels, without hinting, so that widths
// scale with the size.
#include <string_view>
#include <vector>

#include <cairo.h>

#include "engine/layers/cairo_handles.hpp"

namespace corvelo {

class TextLines {
 public:
  // `text` is split at LF; every line is shaped on its own.
  TextLines(std::string_view text, double fontPixels);

  std::size_t count() const { return lines_.size(); }
  double width(std::size_t line) const { return lines_[line].width; }    // advance, pixels
  double height(std::size_t line) const { return lines_[line].height; }  // ascent + descent
  double widest() const;
  bool empty() const;  // no line has any width

  // Adds the outline of `line` to the current path of `cr`, its logical box's
  // top-left corner at (x, y) of the user space.
  void addPath(cairo_t* cr, std::size_t line, double x, double y) const;

 private:
  struct Line {
    PangoLayoutPtr layout;
    double width = 0;
    double height = 0;
  };
  PangoContextPtr context_;
  std::vector<Line> lines_;
};

}  // namespace corvelo
