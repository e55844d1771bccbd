#pragma once
// Owners for the Cairo and Pango objects the layer painter makes.
#include <memory>

#include <cairo.h>
#include <glib-object.h>
#include <pango/pango.h>

namespace corvelo {

struct CairoContextFree {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};
struct CairoSurfaceFree {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct GObjectFree {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct FontDescriptionFree {
  void operator()(PangoFontDescription* description) const { pango_font_description_free(description); }
};

using CairoContextPtr = std::unique_ptr<cairo_t, CairoContextFree>;
using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceFree>;
using PangoContextPtr = std::unique_ptr<PangoContext, GObjectFree>;
using PangoLayoutPtr = std::unique_ptr<PangoLayout, GObjectFree>;
using FontDescriptionPtr = std::unique_ptr<PangoFontDescription, FontDescriptionFree>;

// A drawing context on `surface`; std::bad_alloc when Cairo cannot make one.
CairoContextPtr cairoContextFor(cairo_surface_t* surface);

}  // namespace corvelo
