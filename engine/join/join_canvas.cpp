/*
 * Makes the pictures that joined clips are built from: it places a picture on a canvas, renders a
 * still image at the canvas size, and turns canvases or plain colours into 4:2:0 frames. Both ways
 * to YUV use BT.709 in limited range, so a filled frame matches a converted one.
 * CanvasToYuv::convert prepares its frame itself, whereas fillYuvFrame writes into buffers that
 * must already exist.
 */
#include "engine/join/join_canvas.hpp"

#include <algorithm>
#include <new>

#include "engine/color/color_edit.hpp"
#include "engine/failure.hpp"
#include "engine/image/output_frame.hpp"
#include "engine/image_codecs/picture_decoders.hpp"
#include "engine/join/join_media.hpp"

namespace corvelo {

Rgb joinBackground(const std::optional<std::string>& colour) {
  if (!colour) return Rgb{};
  return readSixDigitColor(*colour).value_or(Rgb{});
}

void drawFitted(Canvas& canvas, const Canvas& picture, const std::string& fit) {
  const double W = canvas.width();
  const double H = canvas.height();
  const double w = picture.width();
  const double h = picture.height();
  if (fit == "fill") {
    canvas.drawPicture(picture, 0, 0, W, H);
    return;
  }
  // A 400 × 200 picture on a 200 × 200 canvas: "contain" scales by 0.5 and draws 200 × 100 at y =
  // 50, while "cover" scales by 1 and starts at x = -100, losing both sides. Any other word acts
  // as "contain".
  const double scale = fit == "cover" ? std::max(W / w, H / h) : std::min(W / w, H / h);
  canvas.drawPicture(picture, (W - w * scale) / 2, (H - h * scale) / 2, w * scale, h * scale);
}

void prepareYuvFrame(FramePtr& frame, int width, int height) {
  // A frame whose buffers are still referenced elsewhere, as by an encoder, is not writable; it is
  // replaced so that the earlier picture is not overwritten.
  if (frame && frame->buf[0] && frame->width == width && frame->height == height &&
      av_frame_is_writable(frame.get())) {
    return;
  }
  frame = makeFrame();
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = width;
  frame->height = height;
  // The buffer sizes are worked out from format, width and height, which must be set first.
  if (av_frame_get_buffer(frame.get(), 0) < 0) throw std::bad_alloc();
  frame->color_range = AVCOL_RANGE_MPEG;
  frame->sample_aspect_ratio = AVRational{1, 1};
}

std::array<std::uint8_t, 3> canvasYuv(Rgb colour) {
  // BT.709 limited range, the canvas matrix.
  const double r = colour.r / 255.0, g = colour.g / 255.0, b = colour.b / 255.0;
  // White gives 235, 128, 128; pure red has luma 0.2126 and gives 63, 102, 240.
  const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const auto clamp8 = [](double v) { return static_cast<std::uint8_t>(std::clamp(v + 0.5, 0.0, 255.0)); };
  const std::uint8_t y = clamp8(16 + 219 * luma);
  const std::uint8_t u = clamp8(128 + 224 * (b - luma) / 1.8556);
  const std::uint8_t v = clamp8(128 + 224 * (r - luma) / 1.5748);
  return {y, u, v};
}

void fillYuvFrame(AVFrame& frame, Rgb colour) {
  const std::array<std::uint8_t, 3> values = canvasYuv(colour);
  for (int plane = 0; plane < 3; ++plane) {
    // Chroma planes have half the size, rounded up: a 5 × 5 frame has 3 × 3 chroma samples. Rows
    // are filled one by one because linesize may be larger than the visible width.
    const int rows = plane == 0 ? frame.height : (frame.height + 1) / 2;
    const int columns = plane == 0 ? frame.width : (frame.width + 1) / 2;
    for (int row = 0; row < rows; ++row) {
      std::memset(frame.data[plane] + static_cast<std::ptrdiff_t>(row) * frame.linesize[plane], values[plane],
                  static_cast<std::size_t>(columns));
    }
  }
}

CanvasToYuv::CanvasToYuv(int width, int height) : width_(width), height_(height) {
  // Cairo keeps ARGB32 in native order, which is B, G, R, A in memory here.
  scaler_.reset(sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P,
                               SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!scaler_) throw Failure("Video frames could not be resized.");
  // Full range in (1), limited range out (0). Without this call swscale would use its default
  // BT.601 matrix, and colours would not match canvasYuv. 1 << 16 is 1.0 in fixed point: contrast
  // and saturation stay unchanged.
  sws_setColorspaceDetails(scaler_.get(), sws_getCoefficients(SWS_CS_ITU709), 1, sws_getCoefficients(SWS_CS_ITU709), 0,
                           0, 1 << 16, 1 << 16);
}

void CanvasToYuv::convert(const Canvas& canvas, FramePtr& frame) {
  prepareYuvFrame(frame, width_, height_);
  const std::uint8_t* source[4] = {canvas.row(0), nullptr, nullptr, nullptr};
  const int strides[4] = {canvas.stride(), 0, 0, 0};
  sws_scale(scaler_.get(), source, strides, 0, height_, frame->data, frame->linesize);
}

}  // namespace corvelo

namespace corvelo {

Canvas renderJoinedStill(const JoinItem& item, const OutputGeometry& canvas) {
  OutputSettings settings = item.settings;
  settings.format = OutputFormat::png;
  settings.resizeMode = "both";
  settings.width = canvas.width;
  settings.height = canvas.height;
  settings.fit = canvas.fit;
  settings.outputBackground.reset();
  settings.preventUpscale = false;
  const RenderItem render{item.source.facts, item.source.file, nullptr, item.source.layerFiles.get()};
  try {
    return renderOutputFrame(render, settings, 0, false);
  } catch (const Failure& failure) {
    // Among many pictures, the one that failed is named.
    if (auto named = namedDecodeFailure(failure.what(), item.source.file.name)) throw Failure(*named);
    throw;
  }
}

}  // namespace corvelo
