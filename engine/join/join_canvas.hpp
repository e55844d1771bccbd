#pragma once
// Drawing helpers of the joined canvas: a picture fitted into it, and the
// canvas (or a plain colour) turned into the 8-bit 4:2:0 frames the video
// encoders take.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/image/canvas.hpp"
#include "engine/media/ffmpeg_handles.hpp"

namespace corvelo {

// The canvas's background colour: "#rrggbb", black when absent or unreadable.
Rgb joinBackground(const std::optional<std::string>& colour);

// Draws `picture` over `canvas`, centred: "contain" scales by the smaller
// ratio, "cover" by the larger, "fill" stretches it to the canvas.
void drawFitted(Canvas& canvas, const Canvas& picture, const std::string& fit);

// The matrix that canvas pictures are converted with, overlays painted in
// and the output tagged with.
inline constexpr AVColorSpace kJoinCanvasMatrix = AVCOL_SPC_BT709;

// GIF frame times add up hundredths in floating point (0.1 + 0.2 lands just
// past 0.3), so frames are looked up this much later to show the frame that
// starts exactly at a frame time.
inline constexpr double kGifLookupSlack = 1e-9;

// Converts opaque canvases of one size into 4:2:0 frames (limited range).
class CanvasToYuv {
 public:
  CanvasToYuv(int width, int height);
  // `frame` gets fresh buffers unless its own are writable and of the size.
  void convert(const Canvas& canvas, FramePtr& frame);

 private:
  int width_;
  int height_;
  SwsPtr scaler_;
};

// Gives `frame` writable 4:2:0 buffers of the size (keeps them when it can).
void prepareYuvFrame(FramePtr& frame, int width, int height);
// An opaque colour in the canvas matrix, limited range: Y, U, V.
std::array<std::uint8_t, 3> canvasYuv(Rgb colour);
// Fills the frame with an opaque colour.
void fillYuvFrame(AVFrame& frame, Rgb colour);

}  // namespace corvelo

namespace corvelo {

struct JoinItem;
struct OutputGeometry;

// A still image drawn once at the canvas size and fit, without its layers
// or background (transparent where the picture leaves room). A picture that
// cannot be decoded fails with "The source image {name} could not be decoded.".
Canvas renderJoinedStill(const JoinItem& item, const OutputGeometry& canvas);

}  // namespace corvelo
