/*
 * Shapes a caption line by line with Pango and keeps the finished layouts with their sizes, so
 * measuring and drawing use the same shaping. The constructor does all the work: it sets up an
 * unhinted context, picks the font and builds one layout per line. Afterwards the widths are plain
 * lookups, and `addPath` only turns a stored layout into an outline.
 */
#include "engine/layers/text_lines.hpp"

#include <algorithm>
#include <new>

#include <pango/pangocairo.h>

namespace corvelo {
namespace {

// The options are set before any layout is made from the context, so every line is shaped with
// them.
PangoContextPtr unhintedContext() {
  PangoContextPtr context(pango_font_map_create_context(pango_cairo_font_map_get_default()));
  if (!context) throw std::bad_alloc();
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(context.get(), options);
  cairo_font_options_destroy(options);
  // Otherwise Pango snaps glyph positions to whole units of the device, and widths would no longer
  // grow evenly with the size.
  pango_context_set_round_glyph_positions(context.get(), FALSE);
  return context;
}

FontDescriptionPtr captionFont(double fontPixels) {
  FontDescriptionPtr font(pango_font_description_new());
  pango_font_description_set_family(font.get(), "system-ui,sans-serif");
  pango_font_description_set_weight(font.get(), PANGO_WEIGHT_SEMIBOLD);
  // Pango takes absolute sizes in 1/1024 of a device unit: 20 pixels become 20480.
  pango_font_description_set_absolute_size(font.get(), fontPixels * PANGO_SCALE);
  return font;
}

}  // namespace

CairoContextPtr cairoContextFor(cairo_surface_t* surface) {
  CairoContextPtr context(cairo_create(surface));
  // `cairo_create` does not return null on failure; the error is found in the status.
  if (cairo_status(context.get()) != CAIRO_STATUS_SUCCESS) throw std::bad_alloc();
  return context;
}

TextLines::TextLines(std::string_view text, double fontPixels) : context_(unhintedContext()) {
  // The lower bound keeps the font size positive for a zero or negative request.
  const FontDescriptionPtr font = captionFont(std::max(fontPixels, 0.01));
  std::size_t from = 0;
  while (true) {
    // Without another LF `find` gives npos, which `min` turns into the end of the text.
    const std::size_t end = std::min(text.find('\n', from), text.size());
    Line line;
    line.layout.reset(pango_layout_new(context_.get()));
    pango_layout_set_font_description(line.layout.get(), font.get());
    // The length is passed because a line inside the view has no terminating zero.
    pango_layout_set_text(line.layout.get(), text.data() + from, static_cast<int>(end - from));
    PangoRectangle logical;
    pango_layout_get_extents(line.layout.get(), nullptr, &logical);
    line.width = static_cast<double>(logical.width) / PANGO_SCALE;
    line.height = static_cast<double>(logical.height) / PANGO_SCALE;
    lines_.push_back(std::move(line));
    // Checked after the line is stored, so empty text still gives one line and "a\n" gives two,
    // the second of them empty.
    if (end >= text.size()) break;
    from = end + 1;
  }
}

double TextLines::widest() const {
  double widest = 0;
  for (const Line& line : lines_) widest = std::max(widest, line.width);
  return widest;
}

// Goes by advance, not ink: empty lines have height but no width.
bool TextLines::empty() const { return widest() <= 0; }

void TextLines::addPath(cairo_t* cr, std::size_t line, double x, double y) const {
  // Pango places the layout's top-left corner at the current point. `line` must be below
  // `count()`.
  cairo_move_to(cr, x, y);
  pango_cairo_layout_path(cr, lines_[line].layout.get());
}

}  // namespace corvelo
