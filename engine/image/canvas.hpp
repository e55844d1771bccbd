#pragma once
// A canvas: an RGBA drawing surface of whole-pixel size, 8 bits per channel,
// held by a Cairo image surface (premultiplied ARGB32, see pixel_rows.hpp).
// A new canvas is fully transparent. Pictures are drawn scaled with a
// smoothing filter and blended over what is there; pixels are read out as
// straight RGBA, rows top to bottom.
#include <cstdint>
#include <memory>
#include <span>

#include <cairo.h>

#include "engine/bytes.hpp"

namespace corvelo {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

class Canvas {
 public:
  // A transparent canvas. The product's size limits are createCanvas's
  // business; this only refuses what Cairo cannot hold (std::bad_alloc).
  Canvas(int width, int height);
  // A canvas whose pixels are not cleared first, for a writer that sets
  // every one of them at once (a decoder, a converter): until then they are
  // whatever the memory held.
  static Canvas forOverwrite(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  cairo_surface_t* surface() const { return surface_.get(); }

  // Direct access to the premultiplied rows, for decoders and encoders that
  // read or write the canvas in place. Call markDirty() after writing.
  std::uint8_t* row(int y);
  const std::uint8_t* row(int y) const;
  int stride() const { return stride_; }
  void markDirty();

  // Draws `picture` scaled into the rectangle (x, y, w, h), which may be
  // fractional and reach outside the canvas.
  void drawPicture(const Canvas& picture, double x, double y, double w, double h);
  // Draws `picture` through `matrix`, which maps picture pixels to canvas pixels.
  void drawTransformed(const Canvas& picture, const cairo_matrix_t& matrix);

  // Paints the whole canvas with an opaque colour.
  void fill(Rgb colour);
  // Lays the canvas over an opaque colour: transparent and translucent
  // pixels take that colour underneath.
  void fillUnder(Rgb colour);

  // Whether every pixel is fully opaque; then the rows read B, G, R, 255 and
  // are straight as well as premultiplied.
  bool opaque() const;

  // Straight RGBA, width × height × 4 bytes.
  Bytes readRgba() const;
  void readRgbaRow(int y, std::uint8_t* rgba) const;
  // Replaces every pixel from straight RGBA of exactly width × height × 4 bytes.
  void writeRgba(std::span<const std::uint8_t> rgba);

 private:
  struct Unset {};
  Canvas(int width, int height, Unset);

  struct SurfaceFree {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
  };
  std::unique_ptr<cairo_surface_t, SurfaceFree> surface_;
  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
};

}  // namespace corvelo
