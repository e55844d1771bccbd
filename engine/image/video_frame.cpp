#include "engine/image/video_frame.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

extern "C" {
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include "engine/failure.hpp"
#include "engine/image/pixel_rows.hpp"
#include "engine/media/ffmpeg_handles.hpp"
#include "engine/media/memory_io.hpp"
#include "engine/probe/display_size.hpp"

namespace corvelo {
namespace {

constexpr double kEndMargin = 0.02;
// A frame stamped within this much after the wanted time still counts as
// showing then: container and codec clocks round differently.
constexpr double kTimeTolerance = 0.001;

AVStream* primaryVideoTrack(AVFormatContext* format) {
  const int best = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (best >= 0 && !(format->streams[best]->disposition & AV_DISPOSITION_ATTACHED_PIC)) return format->streams[best];
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    AVStream* stream = format->streams[i];
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      return stream;
    }
  }
  return nullptr;
}

// Decodes from the reader's position and keeps the last frame at or before
// `target` (seconds on the container's clock). Stops at the first frame after it.
FramePtr lastFrameAtOrBefore(AVFormatContext* format, AVStream* stream, AVCodecContext* decoder, double target) {
  FramePtr best;
  FramePtr frame = makeFrame();
  PacketPtr packet = makePacket();
  const double timeBase = av_q2d(stream->time_base);
  bool passed = false;
  const auto drain = [&]() {
    while (!passed && avcodec_receive_frame(decoder, frame.get()) >= 0) {
      const std::int64_t stamp = frame->best_effort_timestamp;
      const bool showing = stamp == AV_NOPTS_VALUE || stamp * timeBase <= target + kTimeTolerance;
      if (showing) {
        best.reset(av_frame_alloc());
        if (!best) throw std::bad_alloc();
        av_frame_move_ref(best.get(), frame.get());
      } else {
        passed = true;
      }
      av_frame_unref(frame.get());
    }
  };
  bool ended = false;
  while (!passed && !ended) {
    if (av_read_frame(format, packet.get()) < 0) {
      ended = true;
      avcodec_send_packet(decoder, nullptr);
    } else {
      if (packet->stream_index == stream->index) avcodec_send_packet(decoder, packet.get());
      av_packet_unref(packet.get());
    }
    drain();
  }
  return best;
}

// The picture of a decoded frame as a canvas of its coded size.
Canvas frameToCanvas(const AVFrame& frame) {
  Canvas picture(frame.width, frame.height);
  SwsPtr scaler(sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width,
                               frame.height, AV_PIX_FMT_BGRA, SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
                               nullptr, nullptr, nullptr));
  if (!scaler) throw Failure("No frame at this time.");
  const int colourSpace = frame.colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : frame.colorspace;
  const int fullRange = frame.color_range == AVCOL_RANGE_JPEG ? 1 : 0;
  const int* coefficients = sws_getCoefficients(colourSpace);
  sws_setColorspaceDetails(scaler.get(), coefficients, fullRange, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16,
                           1 << 16);
  std::uint8_t* planes[4] = {picture.row(0), nullptr, nullptr, nullptr};
  int strides[4] = {picture.stride(), 0, 0, 0};
  sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
  if (descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA)) {
    for (int y = 0; y < picture.height(); ++y) premultiplyBgraRowInPlace(picture.row(y), picture.width());
  }
  picture.markDirty();
  return picture;
}

// The coded picture carried to the display: the track's display matrix
// (rotation and mirroring) applied, then stretched to the display size,
// which includes the pixel aspect ratio.
Canvas upright(Canvas coded, const std::int32_t* matrix, DisplaySize display) {
  const bool square = display.width == coded.width() && display.height == coded.height();
  if (!matrix && square) return coded;
  double a = 1, b = 0, c = 0, d = 1;
  if (matrix) {
    a = matrix[0] / 65536.0;
    b = matrix[1] / 65536.0;
    c = matrix[3] / 65536.0;
    d = matrix[4] / 65536.0;
  }
  if (a == 1 && b == 0 && c == 0 && d == 1 && square) return coded;
  // Where the coded rectangle's corners land: x' = a·x + c·y, y' = b·x + d·y.
  const double w = coded.width();
  const double h = coded.height();
  const std::array<std::array<double, 2>, 4> corners{{{0, 0}, {w, 0}, {0, h}, {w, h}}};
  double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
  for (const auto& [x, y] : corners) {
    minX = std::min(minX, a * x + c * y);
    maxX = std::max(maxX, a * x + c * y);
    minY = std::min(minY, b * x + d * y);
    maxY = std::max(maxY, b * x + d * y);
  }
  if (!(maxX - minX > 0) || !(maxY - minY > 0)) return coded;
  const double sx = display.width / (maxX - minX);
  const double sy = display.height / (maxY - minY);
  cairo_matrix_t toDisplay;
  cairo_matrix_init(&toDisplay, a * sx, b * sy, c * sx, d * sy, -minX * sx, -minY * sy);
  Canvas shown(display.width, display.height);
  shown.drawTransformed(coded, toDisplay);
  return shown;
}

}  // namespace

Canvas renderVideoFrame(std::span<const std::uint8_t> file, double seconds, double duration) {
  MemoryInput input(file, nullptr);
  if (avformat_find_stream_info(input.get(), nullptr) < 0) throw Failure("No video frame in this file.");
  AVStream* stream = primaryVideoTrack(input.get());
  if (!stream) throw Failure("No video frame in this file.");
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    if (input->streams[i] != stream) input->streams[i]->discard = AVDISCARD_ALL;
  }

  // The source timeline starts at the container's earliest start.
  double origin = 0;
  if (input->start_time != AV_NOPTS_VALUE && input->start_time > 0) {
    origin = static_cast<double>(input->start_time) / AV_TIME_BASE;
  }
  const double timeBase = av_q2d(stream->time_base);
  const double firstTimestamp = stream->start_time != AV_NOPTS_VALUE ? stream->start_time * timeBase - origin : 0;
  const double wanted = std::max(firstTimestamp, std::min(std::max(0.0, seconds), std::max(0.0, duration - kEndMargin)));
  const double target = origin + wanted;

  // One picture is wanted: slice threads only, no frame-thread latency.
  CodecContextPtr decoder = openDecoder(*stream, DecoderThreads::slices);
  if (!decoder) throw Failure("No frame at this time.");
  av_seek_frame(input.get(), stream->index, static_cast<std::int64_t>(std::floor(target / timeBase)),
                AVSEEK_FLAG_BACKWARD);
  FramePtr frame = lastFrameAtOrBefore(input.get(), stream, decoder.get(), target);
  if (!frame) {
    // The seek may land past the wanted time (a missing or coarse index):
    // read once more from the top.
    avcodec_flush_buffers(decoder.get());
    avformat_seek_file(input.get(), stream->index, INT64_MIN, INT64_MIN, INT64_MIN, AVSEEK_FLAG_BACKWARD);
    frame = lastFrameAtOrBefore(input.get(), stream, decoder.get(), target);
  }
  if (!frame || frame->width <= 0 || frame->height <= 0) throw Failure("No frame at this time.");

  std::size_t matrixSize = 0;
  const auto* matrix = reinterpret_cast<const std::int32_t*>(
      av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &matrixSize));
  if (matrixSize < 9 * sizeof(std::int32_t)) matrix = nullptr;
  const AVRational aspect = av_guess_sample_aspect_ratio(input.get(), stream, frame.get());
  const DisplaySize display = displaySizeOf(frame->width, frame->height, aspect.num, aspect.den, matrix);
  Canvas coded = frameToCanvas(*frame);
  frame.reset();
  return upright(std::move(coded), matrix, display);
}

}  // namespace corvelo
