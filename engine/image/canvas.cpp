/*
 * Wraps a Cairo ARGB32 image surface, whose pixels hold colours premultiplied by alpha. Drawing
 * methods each create their own context, so no transform or operator carries over from one to the
 * next. Direct access goes through row pointers, which flush pending drawing first, and writers
 * must then mark the surface dirty. Reading and writing RGBA goes row by row and converts between
 * premultiplied and plain colours.
 */
#include "engine/image/canvas.hpp"

#include <cstdlib>
#include <new>
#include <stdexcept>

#include "engine/image/pixel_rows.hpp"

namespace corvelo {
namespace {

struct ContextFree {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using ContextPtr = std::unique_ptr<cairo_t, ContextFree>;

struct PatternFree {
  void operator()(cairo_pattern_t* pattern) const { cairo_pattern_destroy(pattern); }
};
using PatternPtr = std::unique_ptr<cairo_pattern_t, PatternFree>;

ContextPtr contextFor(cairo_surface_t* surface) {
  ContextPtr context(cairo_create(surface));
  // Cairo reports a failure through the context's status, not with a null pointer.
  if (cairo_status(context.get()) != CAIRO_STATUS_SUCCESS) throw std::bad_alloc();
  return context;
}

// A pattern over the picture that scales smoothly and repeats its edge
// pixels outwards, so that a picture drawn to cover a rectangle keeps full
// coverage up to its edges instead of fading into transparency there.
PatternPtr picturePattern(const Canvas& picture, const cairo_matrix_t& canvasToPicture) {
  PatternPtr pattern(cairo_pattern_create_for_surface(picture.surface()));
  cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_GOOD);
  cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
  cairo_pattern_set_matrix(pattern.get(), &canvasToPicture);
  return pattern;
}

void setColour(cairo_t* context, Rgb colour) {
  cairo_set_source_rgb(context, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0);
}

}  // namespace

Canvas::Canvas(int width, int height) : width_(width), height_(height) {
  if (width <= 0 || height <= 0) throw std::invalid_argument("canvas size must be positive");
  // Cairo clears the new surface, so the canvas starts fully transparent.
  surface_.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (cairo_surface_status(surface_.get()) != CAIRO_STATUS_SUCCESS) throw std::bad_alloc();
  stride_ = cairo_image_surface_get_stride(surface_.get());
}

// The pixels start with unspecified content, so each must be written before it is read.
Canvas Canvas::forOverwrite(int width, int height) { return Canvas(width, height, Unset{}); }

Canvas::Canvas(int width, int height, Unset) : width_(width), height_(height) {
  if (width <= 0 || height <= 0) throw std::invalid_argument("canvas size must be positive");
  stride_ = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
  if (stride_ <= 0) throw std::bad_alloc();
  // The surface owns the pixels: they are freed with it.
  static cairo_user_data_key_t pixelsKey;
  void* pixels = std::malloc(static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height));
  if (!pixels) throw std::bad_alloc();
  surface_.reset(cairo_image_surface_create_for_data(static_cast<unsigned char*>(pixels), CAIRO_FORMAT_ARGB32,
                                                     width, height, stride_));
  // Ties the block to the surface, which frees it when destroyed. If that fails the block is still
  // ours: the surface goes first, as it points into it, then the block.
  if (cairo_surface_status(surface_.get()) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(surface_.get(), &pixelsKey, pixels, std::free) != CAIRO_STATUS_SUCCESS) {
    surface_.reset();
    std::free(pixels);
    throw std::bad_alloc();
  }
}

// Rows are a stride apart. After writing through this pointer, call markDirty, or Cairo may keep
// using what it had cached.
std::uint8_t* Canvas::row(int y) {
  cairo_surface_flush(surface_.get());
  return cairo_image_surface_get_data(surface_.get()) + static_cast<std::ptrdiff_t>(y) * stride_;
}

const std::uint8_t* Canvas::row(int y) const {
  cairo_surface_flush(surface_.get());
  return cairo_image_surface_get_data(surface_.get()) + static_cast<std::ptrdiff_t>(y) * stride_;
}

void Canvas::markDirty() { cairo_surface_mark_dirty(surface_.get()); }

void Canvas::drawPicture(const Canvas& picture, double x, double y, double w, double h) {
  // Written this way round so that NaN is refused as well as zero and negative sizes.
  if (!(w > 0) || !(h > 0)) return;
  cairo_matrix_t pictureToCanvas;
  // For a picture 100 wide drawn at x = 10 with w = 50 the scale is 0.5, so its right edge lands
  // at 60.
  cairo_matrix_init(&pictureToCanvas, w / picture.width(), 0, 0, h / picture.height(), x, y);
  auto context = contextFor(surface());
  cairo_matrix_t canvasToPicture = pictureToCanvas;
  // Cairo's pattern matrix leads from the canvas to the picture, hence the inverse.
  if (cairo_matrix_invert(&canvasToPicture) != CAIRO_STATUS_SUCCESS) return;
  auto pattern = picturePattern(picture, canvasToPicture);
  cairo_set_source(context.get(), pattern.get());
  cairo_rectangle(context.get(), x, y, w, h);
  cairo_fill(context.get());
}

void Canvas::drawTransformed(const Canvas& picture, const cairo_matrix_t& matrix) {
  cairo_matrix_t canvasToPicture = matrix;
  if (cairo_matrix_invert(&canvasToPicture) != CAIRO_STATUS_SUCCESS) return;
  auto context = contextFor(surface());
  auto pattern = picturePattern(picture, canvasToPicture);
  // The picture's own rectangle, carried to the canvas by the matrix.
  cairo_transform(context.get(), &matrix);
  cairo_rectangle(context.get(), 0, 0, picture.width(), picture.height());
  // The path was transformed as it was added, so it stays in place. The pattern matrix starts from
  // canvas coordinates, and without this reset the transform would count twice.
  cairo_identity_matrix(context.get());
  cairo_set_source(context.get(), pattern.get());
  cairo_fill(context.get());
}

void Canvas::fill(Rgb colour) {
  auto context = contextFor(surface());
  setColour(context.get(), colour);
  cairo_set_operator(context.get(), CAIRO_OPERATOR_SOURCE);
  cairo_paint(context.get());
}

void Canvas::fillUnder(Rgb colour) {
  auto context = contextFor(surface());
  setColour(context.get(), colour);
  // Paints beneath what is there: opaque pixels stay, transparent ones take the colour and the
  // rest mix.
  cairo_set_operator(context.get(), CAIRO_OPERATOR_DEST_OVER);
  cairo_paint(context.get());
}

bool Canvas::opaque() const {
  for (int y = 0; y < height_; ++y) {
    const std::uint8_t* pixel = row(y);
    // ANDing keeps 0xff only if each alpha in the row is 0xff; a single 0xfe clears the lowest
    // bit.
    std::uint8_t all = 0xff;
    for (int x = 0; x < width_; ++x) all &= pixel[4 * x + 3];
    if (all != 0xff) return false;
  }
  return true;
}

Bytes Canvas::readRgba() const {
  // Rows follow each other at width × 4 bytes, independent of the surface's stride.
  Bytes rgba(static_cast<std::size_t>(width_) * height_ * 4);
  for (int y = 0; y < height_; ++y) readRgbaRow(y, rgba.data() + static_cast<std::size_t>(y) * width_ * 4);
  return rgba;
}

void Canvas::readRgbaRow(int y, std::uint8_t* rgba) const { unpremultiplyRow(row(y), rgba, width_); }

void Canvas::writeRgba(std::span<const std::uint8_t> rgba) {
  // The rows are read without further checks, so a shorter buffer would be read past its end.
  if (rgba.size() != static_cast<std::size_t>(width_) * height_ * 4) {
    throw std::invalid_argument("pixel buffer does not match the canvas size");
  }
  for (int y = 0; y < height_; ++y) {
    premultiplyRow(rgba.data() + static_cast<std::size_t>(y) * width_ * 4, row(y), width_);
  }
  markDirty();
}

}  // namespace corvelo
