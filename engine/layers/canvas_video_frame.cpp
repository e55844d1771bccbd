/*
 * Sets up a scaler and a target frame once for a fixed size, then converts canvases into that same
 * frame. The constructor settles the formats, the colour matrix and the frame's colour tags;
 * convert relies on them and refuses a canvas of another size.
 */
#include "engine/layers/canvas_video_frame.hpp"

extern "C" {
#include <libavutil/opt.h>
}

#include <new>
#include <stdexcept>

namespace corvelo {

CanvasVideoFrames::CanvasVideoFrames(int width, int height)
    : width_(width), height_(height), scaler_(sws_alloc_context()), frame_(makeFrame()) {
  if (!scaler_) throw std::bad_alloc();
  SwsContext* s = scaler_.get();
  av_opt_set_int(s, "srcw", width, 0);
  av_opt_set_int(s, "srch", height, 0);
  // Cairo's ARGB32 is B, G, R, A in memory on little-endian machines; the
  // canvases of video frames are opaque, so premultiplying changes nothing.
  av_opt_set_int(s, "src_format", AV_PIX_FMT_BGRA, 0);
  av_opt_set_int(s, "dstw", width, 0);
  av_opt_set_int(s, "dsth", height, 0);
  av_opt_set_int(s, "dst_format", AV_PIX_FMT_YUV420P, 0);
  av_opt_set_int(s, "sws_flags", SWS_BILINEAR, 0);
  // Zero lets swscale choose the number of threads.
  av_opt_set_int(s, "threads", 0, 0);
  if (sws_init_context(s, nullptr, nullptr) < 0) throw std::runtime_error("swscale refused the frame size");
  // Full-range RGB goes in (1) and limited-range BT.709 comes out (0), which must agree with the
  // tags put on the frame below. Brightness 0 with contrast and saturation at 1 << 16, meaning 1.0
  // in 16.16 fixed point, leaves the picture unadjusted.
  sws_setColorspaceDetails(s, sws_getCoefficients(SWS_CS_DEFAULT), 1, sws_getCoefficients(SWS_CS_ITU709), 0, 0,
                           1 << 16, 1 << 16);
  frame_->format = AV_PIX_FMT_YUV420P;
  frame_->width = width;
  frame_->height = height;
  frame_->color_range = AVCOL_RANGE_MPEG;
  frame_->colorspace = AVCOL_SPC_BT709;
  frame_->color_primaries = AVCOL_PRI_BT709;
  frame_->color_trc = AVCOL_TRC_BT709;
  // Format, width and height must be set before this call, which sizes the planes from them.
  if (av_frame_get_buffer(frame_.get(), 0) < 0) throw std::bad_alloc();
}

AVFrame& CanvasVideoFrames::convert(const Canvas& canvas) {
  if (canvas.width() != width_ || canvas.height() != height_) {
    throw std::logic_error("video frame canvas changed size");
  }
  // If an encoder still holds a reference to the last picture, this gives the frame a new buffer,
  // so the held one is not overwritten.
  if (av_frame_make_writable(frame_.get()) < 0) throw std::bad_alloc();
  const std::uint8_t* source[4] = {canvas.row(0), nullptr, nullptr, nullptr};
  const int strides[4] = {canvas.stride(), 0, 0, 0};
  sws_scale(scaler_.get(), source, strides, 0, height_, frame_->data, frame_->linesize);
  return *frame_;
}

}  // namespace corvelo
