/*
 * Renders small layer lists for real and checks the pixels that come out. Most tests describe a
 * layer as JSON, have painted() build a painter and draw once on a new canvas, then measure the
 * result with inkOf or read single colours with pixel. Text is compared with tolerances, since
 * glyph shapes depend on the font, while pictures whose edges fall on whole pixels are compared
 * exactly. The video test draws on a YUV frame instead, and the refusal tests compare the sentence
 * of the Failure that is thrown.
 */
#include "engine/layers/overlay_painter.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstring>

#include "engine/failure.hpp"
#include "engine/image_codecs/image_encoding.hpp"
#include "engine/layers/anchor_position.hpp"
#include "engine/layers/layer_checks.hpp"

namespace corvelo {
namespace {

using json = nlohmann::json;

// The smallest rectangle holding every pixel with some coverage.
struct Ink {
  // The edges start inside out, so the first covered pixel sets all four. With no such pixel right
  // stays at -1, below left, and any() is false.
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // right and bottom exclusive
  bool any() const { return right > left; }
  double centreX() const { return (left + right) / 2.0; }
};

// Looks at alpha only, as a new canvas starts out transparent. The default threshold leaves out
// the faint rims of smoothed letters; the shadow and outline test passes 0 to count them too.
Ink inkOf(const Canvas& canvas, int threshold = 40) {
  const Bytes rgba = canvas.readRgba();
  Ink ink;
  for (int y = 0; y < canvas.height(); ++y) {
    for (int x = 0; x < canvas.width(); ++x) {
      if (rgba[(static_cast<std::size_t>(y) * canvas.width() + x) * 4 + 3] > threshold) {
        ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x + 1);
        ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y + 1);
      }
    }
  }
  return ink;
}

std::array<int, 4> pixel(const Canvas& canvas, int x, int y) {
  const Bytes rgba = canvas.readRgba();
  const std::size_t at = (static_cast<std::size_t>(y) * canvas.width() + x) * 4;
  return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

// Gives a layer that is active for 0 ≤ t < 10. A null anchor makes it a layer placed by hand, for
// which x and y count; with an anchor, padding decides the place. Size 10 is 10 % of the frame
// height, 36 px at 360. The shadow is off so that the ink is the glyphs alone.
json textLayer(std::string text, json anchor = "bottom-center") {
  return {{"kind", "text"}, {"start", 0},    {"end", 10},       {"anchor", anchor},  {"padding", 5},
          {"x", 50},        {"y", 90},       {"opacity", 1},    {"text", text},      {"size", 10},
          {"color", "#ffffff"}, {"shadow", false}};
}

// A PNG file of one colour.
MediaFile pngOf(int width, int height, Rgb colour) {
  // The picture goes through the PNG encoder, so the painter has a real file to decode.
  Canvas picture(width, height);
  picture.fill(colour);
  return MediaFile{"p.png", "", std::make_shared<const Bytes>(encodeImage(picture, OutputFormat::png, 1, false, {}).bytes), 0};
}

// Each call makes its own painter, so no sprite kept from an earlier draw can affect the result.
// Lists of text layers need no files, hence the null default.
Canvas painted(const std::vector<json>& layers, double t, int W = 640, int H = 360, const LayerFiles* files = nullptr) {
  Canvas canvas(W, H);
  OverlayPainter painter(readLayers(layers), files);
  painter.draw(canvas, t);
  return canvas;
}

// The frame is 1000 × 500, the box 100 × 50 and the padding 5 %, so the inset is 50 × 25. The
// right column is 1000 − 50 − 100 = 850 and the bottom row 500 − 25 − 50 = 425. Centred places
// ignore the padding: (1000 − 100) ÷ 2 = 450.
TEST(AnchorPosition, PlacesTheBoxInsideThePaddingAtEachAnchor) {
  struct Case {
    const char* anchor;
    LayerPoint at;
  } cases[] = {
      {"top-left", {50, 25}},      {"top-center", {450, 25}},      {"top-right", {850, 25}},
      {"middle-left", {50, 225}},  {"middle-center", {450, 225}},  {"middle-right", {850, 225}},
      {"bottom-left", {50, 425}},  {"bottom-center", {450, 425}},  {"bottom-right", {850, 425}},
  };
  for (const Case& c : cases) EXPECT_EQ(anchorPosition(c.anchor, 5, 1000, 500, 100, 50), c.at) << c.anchor;
  EXPECT_EQ(anchorPosition("bottom-right", 0, 1000, 500, 100, 50), (LayerPoint{900, 450}));
}

// The pitch is 1.2 × 36 px, and the inset is 5 % of 640 and of 360. The bottom line must therefore
// lie between 360 − 18 − 43.2 = 298.8 and 342.
TEST(OverlayPainter, AnchoredTextSitsInItsLinesInsideThePadding) {
  // s = 36 px, pitch 43.2 px, inset 32 × 18 px.
  const double s = 36, pitch = 43.2;
  const Ink bottom = inkOf(painted({textLayer("Hello")}, 1));
  ASSERT_TRUE(bottom.any());
  EXPECT_NEAR(bottom.centreX(), 320, 2);
  EXPECT_LE(bottom.bottom, 360 - 18);
  EXPECT_GE(bottom.top, 360 - 18 - pitch);
  // The bounds above would also hold for tiny letters; this one asks for ink at least 21.6 px
  // high.
  EXPECT_GT(bottom.bottom - bottom.top, 0.6 * s);

  const Ink left = inkOf(painted({textLayer("Hello", "top-left")}, 1));
  // Ink does not begin exactly at the line's edge, because glyphs have side bearings. The
  // tolerance is 0.15 × 36 = 5.4 px.
  EXPECT_NEAR(left.left, 32, 0.15 * s);
  EXPECT_GE(left.top, 18);
  EXPECT_LE(left.bottom, 18 + pitch);
  const Ink right = inkOf(painted({textLayer("Hello", "middle-right")}, 1));
  EXPECT_NEAR(right.right, 640 - 32, 0.15 * s);
  EXPECT_NEAR((right.top + right.bottom) / 2.0, 180, 0.2 * s);

  // Two equal lines: the second is one pitch below the first, and a
  // shorter line is aligned by the anchor's column.
  const Ink one = inkOf(painted({textLayer("HH", "top-left")}, 1));
  // H has no descender, so the lowest ink is the baseline of the last line and the two bottoms
  // differ by the pitch itself.
  const Ink two = inkOf(painted({textLayer("HH\nHH", "top-left")}, 1));
  EXPECT_NEAR(two.bottom - one.bottom, pitch, 1);
  const Ink rightLines = inkOf(painted({textLayer("HHHH\nH", "top-right")}, 1));
  // The empty first line keeps its place, which leaves the short line alone in the ink. Were it
  // not aligned to the right, its right edge would fall short of that of the long line.
  const Ink rightShort = inkOf(painted({textLayer("\nH", "top-right")}, 1));
  EXPECT_NEAR(rightShort.right, rightLines.right, 1);
}

TEST(OverlayPainter, ScalesWideTextToFit) {
  // Anchored: the whole block shrinks into the 576 px wide box, lines
  // keeping their relative size.
  const std::string wide(40, 'W');
  // The 576 px are 640 less an inset of 32 on both sides. The unshrunk block serves as the measure
  // of height: the wide one must come out clearly lower, which shows that the shrinking works in
  // both directions.
  const Ink normal = inkOf(painted({textLayer("HH\nHH", "top-center")}, 1));
  const Ink anchored = inkOf(painted({textLayer(wide + "\nHH", "top-center")}, 1));
  EXPECT_LE(anchored.right - anchored.left, 576 + 2);
  EXPECT_GE(anchored.right - anchored.left, 540);
  EXPECT_LT(anchored.bottom - anchored.top, normal.bottom - normal.top - 10);

  // Manual: a line wider than 94 % of the frame is squeezed sideways only.
  json manual = textLayer(wide, nullptr);
  // At 50 % the text is centred on row 180, which the last check relies on.
  manual["y"] = 50;
  const Ink squeezed = inkOf(painted({manual}, 1));
  // 94 % of 640 is 601.6 px. The lower bound makes sure the line is squeezed to that width and not
  // further.
  EXPECT_LE(squeezed.right - squeezed.left, 0.94 * 640 + 2);
  EXPECT_GE(squeezed.right - squeezed.left, 0.94 * 640 - 20);
  manual["text"] = "WW";
  const Ink plain = inkOf(painted({manual}, 1));
  // The same height as the short "WW" shows that the squeeze leaves the vertical size alone.
  EXPECT_EQ(squeezed.bottom - squeezed.top, plain.bottom - plain.top);
  EXPECT_NEAR(plain.centreX(), 320, 2);
  EXPECT_NEAR((plain.top + plain.bottom) / 2.0, 180, 6);
}

// Text that cannot show at a size anyone could see is refused with a
// sentence, never painted as nothing; text that fits after shrinking is drawn.
TEST(OverlayPainter, RefusesTextTooLongToSeeAndDrawsWhatFits) {
  const std::string tooLong = "This text is too long to show in the frame; shorten it, or spread subtitle cues over time.";
  json cues = textLayer("");
  cues["kind"] = "subtitles";
  cues["cues"] = json::array();
  // All the cues cover t = 1, so they make one block of 5000 lines. At 43.2 px each that is
  // 216,000 px for a box of 324 px, which would leave letters about 0.05 px high.
  for (int i = 0; i < 5000; ++i) cues["cues"].push_back({{"start", 0}, {"end", 5}, {"text", "cue " + std::to_string(i)}});
  // Some 4,500 short lines: here the height of the block is too much, while in the cases of one
  // long line it is the width.
  std::string hundredKilobytes;
  while (hundredKilobytes.size() < 100'000) hundredKilobytes += "a line of plain words\n";
  json manualLine = textLayer(std::string(999'000, 'A'), nullptr);
  struct Case {
    const char* name;
    json layer;
    std::string failure;  // empty: drawn
  };
  const Case cases[] = {
      {"a line of 999,000 letters", textLayer(std::string(999'000, 'A')), tooLong},
      {"the same line placed by hand", manualLine, tooLong},
      {"100 KB of text", textLayer(hundredKilobytes), tooLong},
      {"5,000 cues at once", cues, tooLong},
      {"a line of 200 letters, shrunk", textLayer(std::string(200, 'A')), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string failure;
    Canvas canvas(640, 360);
    try {
      // The canvas is replaced only when nothing is thrown, and the ink is examined only for the
      // cases that expect no failure.
      canvas = painted({c.layer}, 1);
    } catch (const Failure& thrown) {
      failure = thrown.what();
    }
    EXPECT_EQ(failure, c.failure);
    if (c.failure.empty()) {
      EXPECT_TRUE(inkOf(canvas).any());
    }
  }
  // Text as a list reads as no text at all: refused before anything runs.
  json listed = textLayer("");
  listed["text"] = json::array({"hello", "world"});
  // Calls the check directly, without a painter or a canvas, so the refusal cannot come from
  // drawing.
  try {
    validateLayers(std::vector<json>{listed});
    ADD_FAILURE() << "accepted";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "Write a text layer's text as one piece of text, with line breaks between its lines.");
  }
}

TEST(OverlayPainter, DrawsLayersWhileActiveAndCuesByTheirTimes) {
  json text = textLayer("Hi");
  text["start"] = 1;
  text["end"] = 4;
  // The active time is half open: the layer shows at its start of 1 but no longer at its end of 4.
  EXPECT_FALSE(inkOf(painted({text}, 0.999)).any());
  EXPECT_TRUE(inkOf(painted({text}, 1)).any());
  EXPECT_FALSE(inkOf(painted({text}, 4)).any());
  text["enabled"] = false;
  EXPECT_FALSE(inkOf(painted({text}, 2)).any());

  json subtitles = textLayer("");
  subtitles["kind"] = "subtitles";
  subtitles.erase("text");
  // The cues overlap from 1.5 to 2. At 1.5 both show as two lines, at 1.2 only the first, and at 2
  // the first has just ended and the second stands alone in the same place.
  subtitles["cues"] = json::array({{{"start", 1}, {"end", 2}, {"text", "HH"}}, {{"start", 1.5}, {"end", 3}, {"text", "HH"}}});
  const double pitch = 43.2;
  const Ink both = inkOf(painted({subtitles}, 1.5));
  const Ink first = inkOf(painted({subtitles}, 1.2));
  const Ink second = inkOf(painted({subtitles}, 2));
  EXPECT_NEAR((both.bottom - both.top) - (first.bottom - first.top), pitch, 1);
  EXPECT_EQ(second.top, first.top);
  // The layer itself lasts until 10, so nothing is drawn here for want of an active cue.
  EXPECT_FALSE(inkOf(painted({subtitles}, 3)).any());
  EXPECT_FALSE(inkOf(painted({subtitles}, 0.5)).any());
}

TEST(OverlayPainter, ShadowAndOutlineDarkenAroundTheLetters) {
  json layer = textLayer("I", "middle-center");
  const Ink bare = inkOf(painted({layer}, 1), 0);
  layer["shadow"] = true;
  const Canvas shadowed = painted({layer}, 1);
  const Ink shadow = inkOf(shadowed, 0);
  // Blur s ÷ 5 = 7.2 px spreads the black beyond the glyph.
  EXPECT_LT(shadow.left, bare.left - 3);
  EXPECT_EQ(pixel(shadowed, shadow.left + 2, 180)[0], 0);
  layer["shadow"] = false;
  layer["outline"] = true;
  const Canvas outlined = painted({layer}, 1);
  const Ink outline = inkOf(outlined, 0);
  // Line width max(2, 36 ÷ 8) = 4.5 px, half of it outside the glyph.
  EXPECT_NEAR(outline.left, bare.left - 2.25, 1.5);
  // One pixel inside the outline's left edge the colour must be both well covered and dark, which
  // neither a faint rim nor the white fill would be.
  const auto edge = pixel(outlined, outline.left + 1, 180);
  EXPECT_GT(edge[3], 100);
  EXPECT_LT(edge[0], 60);
}

TEST(OverlayPainter, PlacesPicturesByWidthAnchorAndShrink) {
  LayerFiles files;
  files.byId["logo"] = pngOf(100, 50, Rgb{255, 0, 0});
  json image = {{"kind", "image"}, {"start", 0}, {"end", 5},  {"anchor", "top-right"}, {"padding", 5},
                {"x", 80},        {"y", 20},    {"opacity", 1}, {"width", 25},     {"file", {{"id", "logo"}, {"name", "logo.png"}}}};
  // 25 % of 400 = 100 × 50 at (400 − 20 − 100, 10).
  const Canvas top = painted({image}, 1, 400, 200, &files);
  // Alpha is 255 inside the picture and 0 outside, and its edges lie on whole pixels, so the box
  // can be compared exactly.
  const Ink ink = inkOf(top);
  EXPECT_EQ(ink.left, 280);
  EXPECT_EQ(ink.right, 380);
  EXPECT_EQ(ink.top, 10);
  EXPECT_EQ(ink.bottom, 60);
  EXPECT_EQ(pixel(top, 330, 35), (std::array<int, 4>{255, 0, 0, 255}));

  // 50 % of 400 for a 1 : 10 picture is 200 × 2000; it shrinks to fit
  // 180 px of height: 18 × 180, centred.
  files.byId["tall"] = pngOf(10, 100, Rgb{0, 0, 255});
  json shrunk = image;
  shrunk["file"]["id"] = "tall";
  shrunk["width"] = 50;
  shrunk["anchor"] = "middle-center";
  shrunk["opacity"] = 0.5;
  const Canvas middle = painted({shrunk}, 1, 400, 200, &files);
  const Ink small = inkOf(middle);
  EXPECT_EQ(small.left, 191);
  EXPECT_EQ(small.right, 209);
  EXPECT_EQ(small.top, 10);
  EXPECT_EQ(small.bottom, 190);
  // Half of 255 is 127.5, so either rounding is accepted.
  EXPECT_NEAR(pixel(middle, 200, 100)[3], 128, 1);

  // Manual: centred on (x, y) percent of the frame.
  json manual = image;
  // Leaving the anchor out places the layer by hand, as null does. (80, 20) % of 400 × 200 is
  // (320, 40); less half of 100 × 50 that gives the corner (270, 15).
  manual.erase("anchor");
  const Ink placed = inkOf(painted({manual}, 1, 400, 200, &files));
  EXPECT_EQ(placed.left, 270);
  EXPECT_EQ(placed.top, 15);
}

// Video frames take layers straight in YUV: the colours match the
// picture blended in RGB and converted, and pixels outside stay as they were.
TEST(OverlayPainter, BlendsIntoVideoFramesWithTheRgbResult) {
  LayerFiles files;
  files.byId["logo"] = pngOf(100, 50, Rgb{255, 0, 0});
  const json image = {{"kind", "image"}, {"start", 0}, {"end", 5}, {"anchor", "top-right"}, {"padding", 5},
                      {"opacity", 0.5}, {"width", 25}, {"file", {{"id", "logo"}, {"name", "logo.png"}}}};
  FramePtr frame = makeFrame();
  frame->format = AV_PIX_FMT_YUV420P, frame->width = 400, frame->height = 200;
  // The buffer is allocated from the format and size, so these must be set first.
  ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
  const int fill[3] = {126, 128, 128};
  for (int plane = 0; plane < 3; ++plane) {
    // Filling linesize × rows also covers the padding at the row ends. The chroma planes of a
    // 4:2:0 frame have half the rows, 100 of 200.
    std::memset(frame->data[plane], fill[plane], static_cast<std::size_t>(frame->linesize[plane]) * (plane ? 100 : 200));
  }
  OverlayPainter painter(readLayers({image}), &files);
  painter.draw(*frame, 1, AVCOL_SPC_BT709);
  // Takes luma coordinates for each plane and halves them for chroma: (330, 35) reads chroma
  // sample (165, 17).
  const auto at = [&](int plane, int x, int y) {
    const int shift = plane ? 1 : 0;
    return static_cast<int>(frame->data[plane][(y >> shift) * frame->linesize[plane] + (x >> shift)]);
  };
  // Half red over grey (BT.709, limited range): Y 94.3, Cb 115.2, Cr 184.0.
  EXPECT_NEAR(at(0, 330, 35), 94, 1);
  EXPECT_NEAR(at(1, 330, 35), 115, 1);
  EXPECT_NEAR(at(2, 330, 35), 184, 1);
  // The picture covers columns 280 to 379 and rows 10 to 59. Four of the points lie one pixel
  // beyond its edges, the fifth far away.
  for (const auto& [x, y] : {std::pair{279, 35}, std::pair{380, 35}, std::pair{330, 9}, std::pair{330, 60}, std::pair{20, 150}}) {
    EXPECT_EQ(at(0, x, y), 126) << x << "," << y;
  }
  // Chroma column 138 and, below, row 31 each leave one sample between them and the picture, whose
  // chroma starts at column 140 and ends at row 29.
  EXPECT_EQ(at(1, 276, 35), 128);
  EXPECT_EQ(at(2, 330, 62), 128);
}

TEST(OverlayPainter, RefusesPictureFilesItCannotUse) {
  // Only constructs the painter, so a sentence returned here comes from reading and preparing the
  // layers, before any drawing. An empty string means the file was accepted.
  auto failureOf = [](const Bytes& bytes, bool named = true) {
    LayerFiles files;
    files.byId["f"] = MediaFile{"f.png", "", std::make_shared<const Bytes>(bytes), 0};
    json image = {{"kind", "image"}, {"start", 0}, {"end", 5}, {"anchor", "top-right"}, {"opacity", 1}, {"width", 25}};
    if (named) image["file"] = {{"id", "f"}, {"name", "f.png"}};
    try {
      OverlayPainter painter(readLayers({image}), &files);
    } catch (const Failure& failure) {
      return std::string(failure.what());
    }
    return std::string();
  };
  EXPECT_EQ(failureOf(Bytes{'n', 'o', 't'}), "The picture of an image layer could not be decoded.");
  // These zero bytes are no picture either, so the sentence about size shows that the size is
  // checked before decoding.
  EXPECT_EQ(failureOf(Bytes(16'000'001, 0)), "Overlay images must be smaller than 16 MB.");
  EXPECT_EQ(failureOf(Bytes{}, false), "Choose the file of the image layer again.");
  // 16,000 px wide passes; 4001 × 4000 is over 16 megapixels.
  EXPECT_EQ(failureOf(*pngOf(16000, 2, Rgb{1, 2, 3}).bytes), "");
  // One flat colour compresses well, which keeps the file under the byte limit and lets the
  // 16,004,000 pixels be what is refused.
  EXPECT_EQ(failureOf(*pngOf(4001, 4000, Rgb{}).bytes), "Overlay images must be at most 16 megapixels.");
}

}  // namespace
}  // namespace corvelo
