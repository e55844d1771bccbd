/*
 * Makes sample media from arithmetic and drawing calls alone, with no input files. The two
 * pictures are drawn on a canvas through a Cairo context, then encoded as PNG and JPEG. The WAV
 * writer puts a 44-byte header before 16-bit samples computed one at a time by sampleAt. Each
 * function returns a complete file held in memory.
 */
#include "workspace/samples/sample_media.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>

#include <pango/pangocairo.h>

#include "engine/image/canvas.hpp"
#include "engine/image_codecs/picture_encoders.hpp"
#include "engine/layers/cairo_handles.hpp"
#include "workspace/samples/generated_clip.hpp"

namespace corvelo {
namespace {

// Sets the WAV's length and also the point where sampleAt fades out, so the two stay in step.
constexpr double kSeconds = 6;

void putLittleEndian(Bytes& out, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
// The array type accepts just a four-character literal with its terminator, and the terminator is
// not copied.
void putText(Bytes& out, const char (&text)[5]) { out.insert(out.end(), text, text + 4); }

// Gives one sample as a sine plus a quieter octave above it. The peak stays within 0.22 × 1.25 =
// 0.275, so scaling to 16 bits cannot overflow.
double sampleAt(std::int64_t frame, int channel, int rate, bool tone) {
  const double t = static_cast<double>(frame) / rate;
  // Fades in and out over 0.05 s, where 20t reaches 1, to avoid clicks at the ends.
  const double envelope = std::min({1.0, 20 * t, 20 * (kSeconds - t)});
  static constexpr double kNotes[] = {261.63, 329.63, 392};
  // Without tone, the note changes every half second and repeats after three: t = 1.2 gives index
  // 2, and t = 1.5 starts again at 0.
  double f = tone ? 180 + 40 * std::sin(3 * t) : kNotes[static_cast<int>(std::floor(2 * t)) % 3];
  // Channels after the first sound a fifth higher, so left and right can be told apart.
  if (channel > 0) f *= 1.5;
  constexpr double kTwoPi = 2 * std::numbers::pi;
  return envelope * 0.22 * (std::sin(kTwoPi * f * t) + 0.25 * std::sin(kTwoPi * 2 * f * t));
}

// Text with its baseline starting at (x, y), as a canvas draws text by default.
void drawText(cairo_t* cr, const std::string& text, int pixels, double x, double y) {
  PangoLayoutPtr layout(pango_cairo_create_layout(cr));
  FontDescriptionPtr font(pango_font_description_from_string("sans-serif bold"));
  if (!layout || !font) throw std::bad_alloc();
  pango_font_description_set_absolute_size(font.get(), pixels * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), font.get());
  pango_layout_set_text(layout.get(), text.c_str(), static_cast<int>(text.size()));
  // Pango places text by its top edge, so the ascent is subtracted to put the baseline on y.
  const double ascent = pango_layout_get_baseline(layout.get()) / static_cast<double>(PANGO_SCALE);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_move_to(cr, x, y - ascent);
  pango_cairo_show_layout(cr, layout.get());
  cairo_new_path(cr);
}

// Takes 0xRRGGBB: 0xf3b84c is red 243, green 184, blue 76.
void setColour(cairo_t* cr, std::uint32_t rgb) {
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0);
}

// No background is painted, so pixels outside the shapes and text keep what the new canvas held.
MediaFile transparentGraphic() {
  Canvas canvas(640, 400);
  {
    // The inner block destroys the context, ending the drawing before the canvas is marked dirty
    // and encoded.
    CairoContextPtr context = cairoContextFor(canvas.surface());
    cairo_t* cr = context.get();
    setColour(cr, 0x28785b);
    cairo_rectangle(cr, 50, 40, 360, 260);
    cairo_fill(cr);
    setColour(cr, 0xf3b84c);
    cairo_arc(cr, 420, 220, 110, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    drawText(cr, "Synthetic PNG", 32, 75, 100);
  }
  canvas.markDirty();
  Bytes png = encodePng(canvas);
  return {"Synthetic transparent graphic.png", "image/png", std::make_shared<const Bytes>(std::move(png)), 0};
}

MediaFile colourGradient() {
  Canvas canvas(720, 480);
  {
    CairoContextPtr context = cairoContextFor(canvas.surface());
    cairo_t* cr = context.get();
    std::unique_ptr<cairo_pattern_t, decltype(&cairo_pattern_destroy)> gradient(
        cairo_pattern_create_linear(0, 0, 720, 480), &cairo_pattern_destroy);
    // The stops run along the diagonal from the top left corner to the bottom right one.
    cairo_pattern_add_color_stop_rgb(gradient.get(), 0, 0x15 / 255.0, 0x4b / 255.0, 0x5c / 255.0);
    cairo_pattern_add_color_stop_rgb(gradient.get(), 0.5, 0x5b / 255.0, 0xb4 / 255.0, 0x8a / 255.0);
    cairo_pattern_add_color_stop_rgb(gradient.get(), 1, 0xe7 / 255.0, 0xad / 255.0, 0x5a / 255.0);
    cairo_set_source(cr, gradient.get());
    cairo_paint(cr);
    drawText(cr, "Synthetic JPEG", 38, 60, 110);
    for (int j = 0; j < 12; ++j) {
      // Twelve bars step 30 degrees each around the colour circle. The last begins at x = 610 and
      // ends at 650, within the 720 pixels.
      const Rgb bar = hslColour(30.0 * j, 0.65, 0.65);
      cairo_set_source_rgb(cr, bar.r / 255.0, bar.g / 255.0, bar.b / 255.0);
      cairo_rectangle(cr, 60 + 50 * j, 240, 40, 120);
      cairo_fill(cr);
    }
  }
  canvas.markDirty();
  Bytes jpeg = encodeJpeg(canvas, 90);
  return {"Synthetic color gradient.jpg", "image/jpeg", std::make_shared<const Bytes>(std::move(jpeg)), 0};
}

}  // namespace

// Two channels at 48,000 Hz give 288,000 frames and 1,152,000 data bytes.
MediaFile synthesizeWav(const std::string& name, int channels, int rate, bool tone) {
  const auto frames = static_cast<std::int64_t>(kSeconds * rate);
  const auto dataBytes = static_cast<std::uint32_t>(frames * channels * 2);
  Bytes out;
  out.reserve(44 + dataBytes);
  putText(out, "RIFF");
  // The RIFF size leaves out its own eight leading bytes: 44 - 8 = 36, plus the data.
  putLittleEndian(out, 36 + dataBytes, 4);
  putText(out, "WAVE");
  putText(out, "fmt ");
  putLittleEndian(out, 16, 4);
  // Format 1 is uncompressed PCM. The fields after it must agree with each other: for stereo at
  // 48,000 Hz, 192,000 bytes per second and 4 bytes per frame.
  putLittleEndian(out, 1, 2);
  putLittleEndian(out, channels, 2);
  putLittleEndian(out, rate, 4);
  putLittleEndian(out, rate * channels * 2, 4);
  putLittleEndian(out, channels * 2, 2);
  putLittleEndian(out, 16, 2);
  putText(out, "data");
  putLittleEndian(out, dataBytes, 4);
  for (std::int64_t i = 0; i < frames; ++i) {
    // Channels are interleaved, one sample of each per frame, as WAV requires.
    for (int k = 0; k < channels; ++k) {
      // The fraction is dropped, towards zero.
      const auto value = static_cast<std::int16_t>(sampleAt(i, k, rate, tone) * 32767);
      // Negative values keep their two's complement bits: -2 becomes 0xFFFE and is stored as FE
      // FF.
      putLittleEndian(out, static_cast<std::uint16_t>(value), 2);
    }
  }
  return {name, "audio/wav", std::make_shared<const Bytes>(std::move(out)), 0};
}

std::vector<MediaFile> generatedSamples() { return {transparentGraphic(), colourGradient()}; }

}  // namespace corvelo
