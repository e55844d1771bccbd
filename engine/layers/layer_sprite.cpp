#include "engine/layers/layer_sprite.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "engine/color/color_edit.hpp"
#include "engine/failure.hpp"
#include "engine/layers/anchor_position.hpp"
#include "engine/layers/cairo_handles.hpp"
#include "engine/layers/shadow_blur.hpp"
#include "engine/layers/text_lines.hpp"

namespace corvelo {
namespace {

constexpr double kLinePitch = 1.2;        // line pitch ÷ font size
constexpr double kManualWidthShare = 0.94;  // widest a manual line may be, of the frame width
// Text shrunk to fit below this many pixels per letter height shows as
// specks or not at all; such a layer is refused rather than dropped.
constexpr double kSmallestDrawnText = 2;
// A line longer than this cannot show at that size on any frame (16,384
// pixels at most), and measuring it would only overflow.
constexpr std::size_t kLongestDrawnLine = 20'000;

[[noreturn]] void textTooLong() {
  throw Failure("This text is too long to show in the frame; shorten it, or spread subtitle cues over time.");
}

// Pixel bounds on the frame, grown by rectangles and then clipped to it.
struct Bounds {
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;

  void add(const cairo_matrix_t& m, double left, double top, double right, double bottom) {
    for (double x : {left, right}) {
      for (double y : {top, bottom}) {
        double dx = x, dy = y;
        cairo_matrix_transform_point(&m, &dx, &dy);
        x0 = std::min(x0, dx), y0 = std::min(y0, dy), x1 = std::max(x1, dx), y1 = std::max(y1, dy);
      }
    }
  }
};

struct PixelBox {
  int x = 0, y = 0, width = 0, height = 0;
};

PixelBox clipped(double x0, double y0, double x1, double y1, int W, int H) {
  const int left = static_cast<int>(std::max(0.0, std::floor(x0)));
  const int top = static_cast<int>(std::max(0.0, std::floor(y0)));
  const int right = static_cast<int>(std::min<double>(W, std::ceil(x1)));
  const int bottom = static_cast<int>(std::min<double>(H, std::ceil(y1)));
  return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

double paddingOf(const Layer& layer) { return layer.padding.value_or(kDefaultLayerPadding); }

std::string_view columnOf(std::string_view anchor) {
  const std::size_t dash = anchor.find('-');
  return dash == std::string_view::npos ? std::string_view() : anchor.substr(dash + 1);
}

// Where each line's logical box goes: a matrix from the line's own space
// (its top-left corner at 0, 0) to frame pixels, and the blur of the shadow
// in frame pixels.
struct LinePlacement {
  std::vector<cairo_matrix_t> lines;
  double blur = 0;
  double scale = 1;  // how much a pixel of line space grows on the frame, at most
  double letterScale = 1;  // how much the letters shrink, along their narrower side
};

LinePlacement placeLines(const Layer& layer, const TextLines& lines, double s, int W, int H) {
  LinePlacement placement;
  const std::size_t n = lines.count();
  const double pitch = kLinePitch * s;
  if (layer.anchor) {
    const double p = paddingOf(layer);
    const double boxWidth = W * (1 - 2 * p / 100);
    const double boxHeight = H * (1 - 2 * p / 100);
    const double g = lines.widest();
    const double k = std::min({1.0, boxWidth / std::max(1.0, g), boxHeight / std::max(1.0, n * pitch)});
    const LayerPoint at = anchorPosition(*layer.anchor, p, W, H, g * k, n * pitch * k);
    const std::string_view column = columnOf(*layer.anchor);
    for (std::size_t i = 0; i < n; ++i) {
      const double w = lines.width(i);
      const double x = column == "left" ? 0 : column == "right" ? g - w : (g - w) / 2;
      // The line's logical box sits in the middle of its pitch.
      const double y = static_cast<double>(i) * pitch + (pitch - lines.height(i)) / 2;
      cairo_matrix_t m;
      cairo_matrix_init(&m, k, 0, 0, k, at.x + x * k, at.y + y * k);
      placement.lines.push_back(m);
    }
    placement.blur = s * k / 5;
    placement.scale = k;
    placement.letterScale = k;
  } else {
    const double cx = W * layer.x / 100;
    const double cy = H * layer.y / 100;
    for (std::size_t i = 0; i < n; ++i) {
      const double w = lines.width(i);
      const double squeeze = w > kManualWidthShare * W ? kManualWidthShare * W / w : 1;
      placement.letterScale = std::min(placement.letterScale, squeeze);
      const double middle = cy + (static_cast<double>(i) - (static_cast<double>(n) - 1) / 2) * pitch;
      cairo_matrix_t m;
      cairo_matrix_init(&m, squeeze, 0, 0, 1, cx - w * squeeze / 2, middle - lines.height(i) / 2);
      placement.lines.push_back(m);
    }
    placement.blur = s / 5;
  }
  return placement;
}

// Fills (and outlines) every line on `cr`, whose user space is frame pixels
// moved by the sprite's corner.
void paintLines(cairo_t* cr, const TextLines& lines, const LinePlacement& placement, const PixelBox& box,
                double outlineWidth, Rgb fill) {
  for (std::size_t i = 0; i < lines.count(); ++i) {
    if (lines.width(i) <= 0) continue;
    cairo_save(cr);
    cairo_translate(cr, -box.x, -box.y);
    cairo_transform(cr, &placement.lines[i]);
    cairo_new_path(cr);
    lines.addPath(cr, i, 0, 0);
    if (outlineWidth > 0) {
      cairo_set_line_width(cr, outlineWidth);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_stroke_preserve(cr);
    }
    cairo_set_source_rgb(cr, fill.r / 255.0, fill.g / 255.0, fill.b / 255.0);
    cairo_fill(cr);
    cairo_restore(cr);
  }
}

}  // namespace

LayerSprite textSprite(const Layer& layer, std::string_view text, int W, int H) {
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = std::min(text.find('\n', from), text.size());
    if (end - from > kLongestDrawnLine) textTooLong();
    from = end + 1;
  }
  const double s = H * layer.size / 100;
  const TextLines lines(text, s);
  bool blank = true;
  for (const char c : text) blank = blank && std::isspace(static_cast<unsigned char>(c));
  if (blank) return {};
  if (lines.empty() || !std::isfinite(lines.widest())) textTooLong();
  const LinePlacement placement = placeLines(layer, lines, s, W, H);
  if (s * placement.letterScale < kSmallestDrawnText) textTooLong();
  const double outlineWidth = layer.kind == LayerKind::text && layer.outline ? std::max(2.0, s / 8) : 0;

  // Glyphs may reach a little outside their logical box; the outline and
  // the shadow reach further.
  const double reach = outlineWidth + 0.3 * s;
  Bounds bounds;
  for (std::size_t i = 0; i < lines.count(); ++i) {
    if (lines.width(i) > 0) {
      bounds.add(placement.lines[i], -reach, -reach, lines.width(i) + reach, lines.height(i) + reach);
    }
  }
  const double spread = layer.shadow ? 3 * placement.blur + 1 : 1;
  const PixelBox box =
      clipped(bounds.x0 - spread, bounds.y0 - spread, bounds.x1 + spread, bounds.y1 + spread, W, H);
  if (box.width == 0 || box.height == 0) return {};

  LayerSprite sprite{Canvas(box.width, box.height), box.x, box.y};
  const Rgb fill = readSixDigitColor(layer.color).value_or(Rgb{});
  auto cr = cairoContextFor(sprite.pixels->surface());
  if (layer.shadow) {
    CairoSurfacePtr mask(cairo_image_surface_create(CAIRO_FORMAT_A8, box.width, box.height));
    auto maskContext = cairoContextFor(mask.get());
    paintLines(maskContext.get(), lines, placement, box, outlineWidth, Rgb{});
    maskContext.reset();
    blurAlphaSurface(mask.get(), placement.blur);
    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    cairo_mask_surface(cr.get(), mask.get(), 0, 0);
  }
  paintLines(cr.get(), lines, placement, box, outlineWidth, fill);
  return sprite;
}

LayerSprite pictureSprite(const Layer& layer, const Canvas& picture, int W, int H) {
  double w = W * layer.width / 100;
  double h = w * picture.height() / picture.width();
  LayerPoint at;
  if (layer.anchor) {
    const double p = paddingOf(layer);
    const double k = std::min({1.0, W * (1 - 2 * p / 100) / w, H * (1 - 2 * p / 100) / h});
    w *= k;
    h *= k;
    at = anchorPosition(*layer.anchor, p, W, H, w, h);
  } else {
    at = {W * layer.x / 100 - w / 2, H * layer.y / 100 - h / 2};
  }
  const PixelBox box = clipped(at.x, at.y, at.x + w, at.y + h, W, H);
  if (box.width == 0 || box.height == 0) return {};
  LayerSprite sprite{Canvas(box.width, box.height), box.x, box.y};
  sprite.pixels->drawPicture(picture, at.x - box.x, at.y - box.y, w, h);
  return sprite;
}

void drawSprite(Canvas& canvas, const LayerSprite& sprite, double opacity) {
  if (!sprite.pixels || !(opacity > 0)) return;
  auto cr = cairoContextFor(canvas.surface());
  cairo_rectangle(cr.get(), sprite.x, sprite.y, sprite.pixels->width(), sprite.pixels->height());
  cairo_clip(cr.get());
  cairo_set_source_surface(cr.get(), sprite.pixels->surface(), sprite.x, sprite.y);
  if (opacity >= 1) {
    cairo_paint(cr.get());
  } else {
    cairo_paint_with_alpha(cr.get(), opacity);
  }
}

}  // namespace corvelo
