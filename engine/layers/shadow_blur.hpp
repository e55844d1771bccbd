#pragma once
// Blurs an 8-bit alpha surface in place the way a canvas blurs shadows: a
// Gaussian of standard deviation blur ÷ 2, made of three box blurs.
#include <cairo.h>

namespace corvelo {

void blurAlphaSurface(cairo_surface_t* surface, double blur);

}  // namespace corvelo
