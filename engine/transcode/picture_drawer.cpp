/*
 * Turns decoded frames into upright YUV 4:2:0 pictures of one fixed size. draw prepares the
 * target, scaleInto crops, scales and pads the source into it, and HDR frames take the drawHdr
 * path instead of the scaler. With a rotation, the picture is first drawn into an intermediate
 * frame and then turned plane by plane. Frames and the scaler are kept between calls, so a steady
 * input needs few new allocations.
 */
#include "engine/transcode/picture_drawer.hpp"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <array>
#include <cstring>
#include <new>

#include "engine/color/hdr_signal.hpp"
#include "engine/failure.hpp"
#include "engine/transcode/picture_fit.hpp"
#include "engine/transcode/plane_rotation.hpp"

namespace corvelo {
namespace {

// The YUVJ formats imply full range and swscale handles them as such by itself, so only other
// formats flagged as full range need the explicit setting.
bool isFullRange(const AVFrame& frame) {
  const auto format = static_cast<AVPixelFormat>(frame.format);
  return frame.color_range == AVCOL_RANGE_JPEG && format != AV_PIX_FMT_YUVJ420P &&
         format != AV_PIX_FMT_YUVJ422P && format != AV_PIX_FMT_YUVJ444P && format != AV_PIX_FMT_YUVJ440P;
}

void fillPadding(AVFrame& frame, const std::array<std::uint8_t, 3>& yuv) {
  std::memset(frame.data[0], yuv[0], static_cast<std::size_t>(frame.linesize[0]) * frame.height);
  // Chroma has half the rows, rounded up: a height of 5 has 3.
  const std::size_t chroma = static_cast<std::size_t>(frame.linesize[1]) * ((frame.height + 1) / 2);
  std::memset(frame.data[1], yuv[1], chroma);
  std::memset(frame.data[2], yuv[2], chroma);
}

}  // namespace

PictureDrawer::PictureDrawer(int width, int height, std::string fit, int clockwiseRotation)
    : width_(width),
      height_(height),
      fit_(std::move(fit)),
      rotation_(clockwiseRotation),
      cropped_(makeFrame()),
      unrotated_(makeFrame()),
      output_(makeFrame()) {}

// Gives `frame` fresh buffers of the size unless it has writable ones already
// (an encoder may still hold a reference to the last picture).
void PictureDrawer::prepare(FramePtr& frame, int width, int height) {
  // A frame that has never been filled has no buf[0], so the first call always allocates.
  if (frame->buf[0] && frame->width == width && frame->height == height && av_frame_is_writable(frame.get())) {
    return;
  }
  av_frame_unref(frame.get());
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = width;
  frame->height = height;
  if (av_frame_get_buffer(frame.get(), 0) < 0) throw std::bad_alloc();
}

void PictureDrawer::scaleInto(const AVFrame& source, AVFrame& target) {
  // `target` is in the source's orientation (turning comes afterwards), and
  // fitting is the same in either orientation.
  const double aspect = source.sample_aspect_ratio.num > 0 && source.sample_aspect_ratio.den > 0
                            ? av_q2d(source.sample_aspect_ratio)
                            : 1.0;
  // An unknown aspect ratio, stored with a zero, has become 1.0 by now, so such pixels count as
  // square.
  const PicturePlacement place =
      placePicture(source.width, source.height, aspect, target.width, target.height, fit_);

  av_frame_unref(cropped_.get());
  // The new reference shares the source's pixels but has its own crop fields and data pointers, so
  // cropping leaves the const source as it was.
  if (av_frame_ref(cropped_.get(), &source) < 0) throw std::bad_alloc();
  cropped_->crop_left = static_cast<std::size_t>(place.cropX);
  cropped_->crop_top = static_cast<std::size_t>(place.cropY);
  // FFmpeg wants the amount cut from each side, not a size: a width of 1920 with cropX 240 and
  // cropWidth 1440 leaves 240 to cut on the right.
  cropped_->crop_right = static_cast<std::size_t>(source.width - place.cropX - place.cropWidth);
  cropped_->crop_bottom = static_cast<std::size_t>(source.height - place.cropY - place.cropHeight);
  // The flag keeps the left crop exact; without it FFmpeg may round it to keep the data pointers
  // aligned.
  if (av_frame_apply_cropping(cropped_.get(), AV_FRAME_CROP_UNALIGNED) < 0) {
    throw Failure("Video frames could not be resized.");
  }

  if (isHdrFrame(source)) {
    drawHdr(place.x, place.y, place.width, place.height, target);
    return;
  }
  const auto format = static_cast<AVPixelFormat>(cropped_->format);
  // sws_getCachedContext either returns the context it was given or frees it and makes a new one.
  // Ownership is therefore released to it and the result taken back; keeping the old pointer would
  // risk a double free.
  scaler_.reset(sws_getCachedContext(scaler_.release(), cropped_->width, cropped_->height, format, place.width,
                                     place.height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!scaler_) throw Failure("Video frames could not be resized.");
  if (isFullRange(source)) {
    const int* coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
    // Source range 1 is full and target range 0 is limited. The coefficients are the same on both
    // sides, so only the range changes; 0 and 1 << 16 are neutral brightness, contrast and
    // saturation.
    sws_setColorspaceDetails(scaler_.get(), coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
  }

  // Padding fills whole planes, so it has to come before the picture is scaled on top. A picture
  // that covers the target needs none.
  if (place.width != target.width || place.height != target.height) fillPadding(target, padding_);
  // The scaler writes from these pointers on, which places the picture: with x 0 and y 60 it
  // starts at luma row 60 and chroma row 30.
  std::uint8_t* planes[4] = {
      target.data[0] + static_cast<std::ptrdiff_t>(place.y) * target.linesize[0] + place.x,
      target.data[1] + static_cast<std::ptrdiff_t>(place.y / 2) * target.linesize[1] + place.x / 2,
      target.data[2] + static_cast<std::ptrdiff_t>(place.y / 2) * target.linesize[2] + place.x / 2, nullptr};
  sws_scale(scaler_.get(), cropped_->data, cropped_->linesize, 0, cropped_->height, planes, target.linesize);
  // Lets go of the source's buffers now instead of holding them until the next picture.
  av_frame_unref(cropped_.get());
}

// HLG and PQ pictures are converted to SDR colours at the placed size in one
// pass, then copied into place.
void PictureDrawer::drawHdr(int x, int y, int width, int height, AVFrame& target) {
  const AVFrame& sdr = hdr_.convert(*cropped_, width, height, AV_PIX_FMT_YUV420P);
  if (width != target.width || height != target.height) fillPadding(target, padding_);
  for (int plane = 0; plane < 3; ++plane) {
    // The shift also serves as the rounding term below: a width of 5 stays 5 for luma and becomes
    // (5 + 1) >> 1 = 3 for chroma.
    const int shift = plane == 0 ? 0 : 1;
    av_image_copy_plane(target.data[plane] + static_cast<std::ptrdiff_t>(y >> shift) * target.linesize[plane] +
                            (x >> shift),
                        target.linesize[plane], sdr.data[plane], sdr.linesize[plane], (width + shift) >> shift,
                        (height + shift) >> shift);
  }
  av_frame_unref(cropped_.get());
}

// The returned frame stays owned by the drawer, and the next call may draw over it. A caller that
// needs it longer must hold its own reference, which makes prepare allocate new buffers.
AVFrame* PictureDrawer::draw(const AVFrame& source) {
  prepare(output_, width_, height_);
  if (rotation_ == 0) {
    scaleInto(source, *output_);
  } else {
    const bool quarterTurn = rotation_ == 90 || rotation_ == 270;
    // Quarter turns swap the sides: for an output of 1080 × 1920 the picture is first drawn at
    // 1920 × 1080.
    prepare(unrotated_, quarterTurn ? height_ : width_, quarterTurn ? width_ : height_);
    scaleInto(source, *unrotated_);
    for (int plane = 0; plane < 3; ++plane) {
      const int shift = plane == 0 ? 0 : 1;
      rotatePlane(unrotated_->data[plane], unrotated_->linesize[plane], unrotated_->width >> shift,
                  unrotated_->height >> shift, output_->data[plane], output_->linesize[plane], rotation_);
    }
  }
  // Set on every call, because a frame that prepare has just renewed has lost these fields. The
  // source's pixel aspect already went into the placement, so the output pixels are square.
  output_->color_range = AVCOL_RANGE_MPEG;
  output_->sample_aspect_ratio = AVRational{1, 1};
  return output_.get();
}

}  // namespace corvelo
