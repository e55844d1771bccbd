#include "engine/image/video_frame.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <vector>

extern "C" {
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include "engine/color/hdr_signal.hpp"
#include "engine/color/hdr_to_sdr.hpp"
#include "engine/failure.hpp"
#include "engine/image/pixel_rows.hpp"
#include "engine/image/yuv_to_bgra.hpp"
#include "engine/media/ffmpeg_handles.hpp"
#include "engine/media/memory_io.hpp"
#include "engine/probe/display_size.hpp"

namespace corvelo {
namespace {

constexpr double kEndMargin = 0.02;
// A frame stamped within this much after the wanted time still counts as
// showing then: container and codec clocks round differently.
constexpr double kTimeTolerance = 0.001;
// Threads converting one picture to the canvas's pixels (0: one per core).
constexpr int kScalerThreads = 0;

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

// Converts decoded pictures to canvases, keeping the scalers of the last
// few sizes (and their threads, which split each picture into bands) while
// the pictures' format stays the same.
class FrameConverter {
 public:
  // A canvas of width × height, the picture shrunk to it when smaller.
  Canvas convert(const AVFrame& frame, int width, int height) {
    if (isHdrFrame(frame)) return fromHdr(frame, width, height);
    // 4:2:0 pictures are shrunk in their own planes first, chroma straight
    // to the full output size, and turned into colour at that size. Done in
    // one step, swscale works each output pixel's chroma out through the
    // whole shrinking filter in plain C, which costs more than decoding.
    const auto format = static_cast<AVPixelFormat>(frame.format);
    const bool shrinks = width != frame.width || height != frame.height;
    if (shrinks && (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P)) {
      FramePtr& shrunk = planes_;
      if (shrunk->width != width || shrunk->height != height || shrunk->format != planesFor(format)) {
        av_frame_unref(shrunk.get());
        shrunk->width = width;
        shrunk->height = height;
        shrunk->format = planesFor(format);
        if (av_frame_get_buffer(shrunk.get(), 0) < 0) throw std::bad_alloc();
      }
      shrunk->colorspace = frame.colorspace;
      shrunk->color_range = frame.color_range;
      if (sws_scale_frame(scalerFor(frame, width, height, planesFor(format)), shrunk.get(), &frame) < 0) {
        throw Failure("No frame at this time.");
      }
      return toCanvas(*shrunk, width, height);
    }
    return toCanvas(frame, width, height);
  }

 private:
  // HLG and PQ pictures are converted to SDR colours and shrunk in one pass.
  Canvas fromHdr(const AVFrame& frame, int width, int height) {
    const AVFrame& sdr = hdr_.convert(frame, width, height, AV_PIX_FMT_BGRA);
    Canvas picture = Canvas::forOverwrite(width, height);
    for (int y = 0; y < height; ++y) {
      std::memcpy(picture.row(y), sdr.data[0] + static_cast<std::ptrdiff_t>(y) * sdr.linesize[0],
                  static_cast<std::size_t>(width) * 4);
    }
    picture.markDirty();
    return picture;
  }

  static AVPixelFormat planesFor(AVPixelFormat format) {
    return format == AV_PIX_FMT_YUVJ420P ? AV_PIX_FMT_YUVJ444P : AV_PIX_FMT_YUV444P;
  }

  Canvas toCanvas(const AVFrame& frame, int width, int height) {
    if (frame.format == AV_PIX_FMT_YUV444P && width == frame.width && height == frame.height) {
      // Colour at the same size, the same bytes as swscale's, many pixels at a time.
      const YuvToBgra colour(frame.colorspace, frame.color_range);
      Canvas picture = Canvas::forOverwrite(width, height);
      std::uint8_t* rows = picture.row(0);
      for (int y = 0; y < height; ++y) {
        colour.convertRow(frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0],
                          frame.data[1] + static_cast<std::ptrdiff_t>(y) * frame.linesize[1],
                          frame.data[2] + static_cast<std::ptrdiff_t>(y) * frame.linesize[2],
                          rows + static_cast<std::ptrdiff_t>(y) * picture.stride(), width);
      }
      picture.markDirty();
      return picture;
    }
    SwsContext* scaler = scalerFor(frame, width, height, AV_PIX_FMT_BGRA);
    Canvas picture = Canvas::forOverwrite(width, height);  // the scaler writes every pixel
    // The canvas's rows as the scaler's destination, owned by the canvas.
    FramePtr destination = makeFrame();
    destination->width = width;
    destination->height = height;
    destination->format = AV_PIX_FMT_BGRA;
    destination->data[0] = picture.row(0);
    destination->linesize[0] = picture.stride();
    destination->buf[0] =
        av_buffer_create(picture.row(0), static_cast<std::size_t>(picture.stride()) * height, leaveToCanvas, nullptr, 0);
    if (!destination->buf[0]) throw std::bad_alloc();
    if (sws_scale_frame(scaler, destination.get(), &frame) < 0) throw Failure("No frame at this time.");
    destination.reset();
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
    if (descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA)) {
      for (int y = 0; y < picture.height(); ++y) premultiplyBgraRowInPlace(picture.row(y), picture.width());
    }
    picture.markDirty();
    return picture;
  }

  struct Key {
    int width, height, format;
    AVColorSpace colorspace;
    AVColorRange range;
    int outWidth, outHeight, outFormat;
    bool operator==(const Key&) const = default;
  };
  struct Kept {
    Key key;
    SwsPtr scaler;
  };

  // A preview and an export drawing one file at two sizes in turn each keep
  // their scalers (two each when shrinking in planes first).
  static constexpr std::size_t kKeptScalers = 4;

  static void leaveToCanvas(void*, std::uint8_t*) {}

  SwsContext* scalerFor(const AVFrame& frame, int width, int height, AVPixelFormat outFormat) {
    const Key key{frame.width, frame.height, frame.format, frame.colorspace, frame.color_range, width, height, outFormat};
    auto found = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.key == key; });
    if (found == kept_.end()) {
      // Drop the least recently used first, so that two never live beyond the limit.
      if (kept_.size() >= kKeptScalers) kept_.pop_back();
      kept_.insert(kept_.begin(), Kept{key, makeScaler(frame, width, height, outFormat)});
    } else if (found != kept_.begin()) {
      std::rotate(kept_.begin(), found, found + 1);
    }
    return kept_.front().scaler.get();
  }

  static SwsPtr makeScaler(const AVFrame& frame, int width, int height, AVPixelFormat outFormat) {
    SwsPtr scaler(sws_alloc_context());
    if (!scaler) throw std::bad_alloc();
    SwsContext* s = scaler.get();
    // At the coded size only the chroma planes are resampled. Shrinking
    // takes bicubic taps, which swscale widens by the ratio: sharp edges
    // without aliasing. Chroma is worked out for every output pixel either way.
    const bool shrinks = width != frame.width || height != frame.height;
    const int flags = (shrinks ? SWS_BICUBIC : SWS_BILINEAR) | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;
    av_opt_set_int(s, "srcw", frame.width, 0);
    av_opt_set_int(s, "srch", frame.height, 0);
    av_opt_set_int(s, "src_format", frame.format, 0);
    av_opt_set_int(s, "dstw", width, 0);
    av_opt_set_int(s, "dsth", height, 0);
    av_opt_set_int(s, "dst_format", outFormat, 0);
    av_opt_set_int(s, "sws_flags", flags, 0);
    av_opt_set_int(s, "threads", kScalerThreads, 0);
    if (sws_init_context(s, nullptr, nullptr) < 0) throw Failure("No frame at this time.");
    const int colourSpace = frame.colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : frame.colorspace;
    const int fullRange = frame.color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    // Planes to planes keep the source's matrix and range; colour comes after.
    const bool toColour = outFormat == AV_PIX_FMT_BGRA;
    sws_setColorspaceDetails(s, sws_getCoefficients(colourSpace), fullRange,
                             sws_getCoefficients(toColour ? SWS_CS_DEFAULT : colourSpace), toColour ? 1 : fullRange, 0,
                             1 << 16, 1 << 16);
    return scaler;
  }

  std::vector<Kept> kept_;  // the most recently used first
  FramePtr planes_ = makeFrame();  // a shrunk picture's planes, reused
  HdrToSdr hdr_;
};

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

// The size before turning that shows upright at `size`, for a display
// matrix that turns by whole quarter turns (or mirrors); none for any other
// angle, which upright() draws into a bounding box instead.
std::optional<FrameSize> codedSizeFor(FrameSize size, const std::int32_t* matrix) {
  if (size.width <= 0 || size.height <= 0) return std::nullopt;
  if (!matrix) return size;
  const bool straight = matrix[1] == 0 && matrix[3] == 0 && matrix[0] != 0 && matrix[4] != 0;
  const bool quarter = matrix[0] == 0 && matrix[4] == 0 && matrix[1] != 0 && matrix[3] != 0;
  if (straight) return size;
  if (quarter) return FrameSize{size.height, size.width};
  return std::nullopt;
}

// A decoded frame, upright, at `size` when that only shrinks it. `aspect` is
// the pixel aspect ratio the container and the frame give together.
Canvas pictureOf(const AVFrame& frame, const std::int32_t* matrix, AVRational aspect, std::optional<FrameSize> size,
                 FrameConverter& converter) {
  if (frame.width <= 0 || frame.height <= 0) throw Failure("No frame at this time.");
  // Straight to the wanted size when that only shrinks; the pixel aspect
  // ratio is then part of the shrinking.
  if (const std::optional<FrameSize> coded = size ? codedSizeFor(*size, matrix) : std::nullopt;
      coded && coded->width <= frame.width && coded->height <= frame.height) {
    return upright(converter.convert(frame, coded->width, coded->height), matrix, DisplaySize{size->width, size->height});
  }
  const DisplaySize display = displaySizeOf(frame.width, frame.height, aspect.num, aspect.den, matrix);
  return upright(converter.convert(frame, frame.width, frame.height), matrix, display);
}

}  // namespace

struct VideoFrameConverter::Parts {
  FrameConverter converter;
};

VideoFrameConverter::VideoFrameConverter() : parts_(std::make_unique<Parts>()) {}
VideoFrameConverter::~VideoFrameConverter() = default;

struct DecodedVideoFrame::Parts {
  FramePtr frame;
  std::array<std::int32_t, 9> matrix{};
  bool hasMatrix = false;
  AVRational aspect{0, 1};
};

DecodedVideoFrame::DecodedVideoFrame(std::shared_ptr<const Parts> parts) : parts_(std::move(parts)) {}

Canvas DecodedVideoFrame::picture(std::optional<FrameSize> size, VideoFrameConverter& converter) const {
  return pictureOf(*parts_->frame, parts_->hasMatrix ? parts_->matrix.data() : nullptr, parts_->aspect, size,
                   converter.parts_->converter);
}

namespace {

// An open demuxer and decoder on one file's primary video track, with the
// frame it showed last and the first frame after that one. A later time
// reads on from there; an earlier time, or one far ahead, seeks first.
class VideoReader {
 public:
  explicit VideoReader(std::span<const std::uint8_t> file)
      : input_(file, nullptr), shown_(makeFrame()), next_(makeFrame()), scratch_(makeFrame()), packet_(makePacket()) {
    if (avformat_find_stream_info(input_.get(), nullptr) < 0) throw Failure("No video frame in this file.");
    stream_ = primaryVideoTrack(input_.get());
    if (!stream_) throw Failure("No video frame in this file.");
    for (unsigned i = 0; i < input_->nb_streams; ++i) {
      if (input_->streams[i] != stream_) input_->streams[i]->discard = AVDISCARD_ALL;
    }
    // The source timeline starts at the container's earliest start.
    if (input_->start_time != AV_NOPTS_VALUE && input_->start_time > 0) {
      origin_ = static_cast<double>(input_->start_time) / AV_TIME_BASE;
    }
    timeBase_ = av_q2d(stream_->time_base);
    firstTimestamp_ = stream_->start_time != AV_NOPTS_VALUE ? stream_->start_time * timeBase_ - origin_ : 0;
    // One picture is wanted at first: slice threads only, no frame-thread
    // latency or memory.
    decoder_ = openDecoder(*stream_, threads_);
    if (!decoder_) throw Failure("No frame at this time.");
    hdrSignal_ = hdrSignalOf(*stream_);
  }

  // The frame showing at `seconds`, clamped as renderVideoFrame describes.
  Canvas frameAt(double seconds, double duration, std::optional<FrameSize> size) {
    moveTo(seconds, duration);
    return shownPicture(size);
  }

  // The same frame, decoded only.
  DecodedVideoFrame decodedAt(double seconds, double duration) {
    moveTo(seconds, duration);
    if (!haveShown_) throw Failure("No frame at this time.");
    auto parts = std::make_shared<DecodedVideoFrame::Parts>();
    parts->frame.reset(av_frame_clone(shown_.get()));
    if (!parts->frame) throw std::bad_alloc();
    if (const std::int32_t* matrix = displayMatrix()) {
      std::copy(matrix, matrix + 9, parts->matrix.begin());
      parts->hasMatrix = true;
    }
    parts->aspect = av_guess_sample_aspect_ratio(input_.get(), stream_, shown_.get());
    return DecodedVideoFrame(std::move(parts));
  }

  // Reads on, or seeks, to the frame showing at `seconds`.
  void moveTo(double seconds, double duration) {
    const double target = targetOf(seconds, duration);
    noteStep(target);
    if (!readsOnTo(target)) {
      seekBefore(target);
    } else if (target > target_ && threads_ != DecoderThreads::frames) {
      // A series is being read: decoding whole frames in parallel pays
      // from here on, after reading once more from the last key frame.
      if (CodecContextPtr series = openDecoder(*stream_, DecoderThreads::frames)) {
        decoder_ = std::move(series);
        threads_ = DecoderThreads::frames;
        seekBefore(target);
      } else {
        readForward(target);
      }
    } else if (target >= target_) {
      readForward(target);
    }
    // (An earlier time that still shows the same frame needs no reading.)
    if (passedOverShows(target)) seekBefore(target);  // the series changed its pace: read it all
    target_ = target;
  }

  // The first frame from the key frame at or before `seconds` when that
  // frame shows no earlier than `earliest`: one picture to decode instead of
  // a run of them. Otherwise the frame at `seconds`, as frameAt.
  Canvas keyFrameNear(double seconds, double earliest, double duration, std::optional<FrameSize> size) {
    const double target = targetOf(seconds, duration);
    const double lower = origin_ + earliest - kTimeTolerance;
    auto inRange = [&](const AVFrame& frame) {
      const std::int64_t stamp = frame.best_effort_timestamp;
      return stamp != AV_NOPTS_VALUE && stamp * timeBase_ >= lower && stamp * timeBase_ <= target + kTimeTolerance;
    };
    if (!(haveShown_ && inRange(*shown_))) {
      restart();
      av_seek_frame(input_.get(), stream_->index, static_cast<std::int64_t>(std::floor(target / timeBase_)),
                    AVSEEK_FLAG_BACKWARD);
      readFirst();
      // Reading on from the key frame is what the exact frame needs then.
      if (haveShown_) target_ = shown_->best_effort_timestamp * timeBase_;
      if (!haveShown_ || !inRange(*shown_)) return frameAt(seconds, duration, size);
    }
    target_ = shown_->best_effort_timestamp * timeBase_;
    return shownPicture(size);
  }

  // True when the frame at `seconds` comes without seeking.
  bool readsOnTo(double seconds, double duration) const { return readsOnTo(targetOf(seconds, duration)); }

 private:
  // The shown frame, upright, at `size` when that only shrinks it.
  Canvas shownPicture(std::optional<FrameSize> size) {
    if (!haveShown_) throw Failure("No frame at this time.");
    return pictureOf(*shown_, displayMatrix(), av_guess_sample_aspect_ratio(input_.get(), stream_, shown_.get()), size,
                     converter_);
  }

  // The track's rotation and mirroring, when it has any.
  const std::int32_t* displayMatrix() const {
    std::size_t matrixSize = 0;
    const auto* matrix = reinterpret_cast<const std::int32_t*>(
        av_stream_get_side_data(stream_, AV_PKT_DATA_DISPLAYMATRIX, &matrixSize));
    return matrixSize < 9 * sizeof(std::int32_t) ? nullptr : matrix;
  }

  // Decodes up to the first frame that comes out and shows it.
  void readFirst() {
    if (decodeNext()) take(scratch_);
  }

  // Seconds on the container's clock.
  double targetOf(double seconds, double duration) const {
    const double wanted =
        std::max(firstTimestamp_, std::min(std::max(0.0, seconds), std::max(0.0, duration - kEndMargin)));
    return origin_ + wanted;
  }

  bool readsOnTo(double target) const {
    if (!haveShown_) return false;
    if (target < target_) {
      // Still the same frame when it shows at the earlier time too.
      const std::int64_t stamp = shown_->best_effort_timestamp;
      return stamp != AV_NOPTS_VALUE && stamp * timeBase_ <= target + kTimeTolerance;
    }
    if (target <= decodedUpTo_ + kFarAhead) return true;
    // Far ahead: seeking pays only when the key frame before the time lies
    // beyond what has been decoded.
    const int entry = av_index_search_timestamp(stream_, static_cast<std::int64_t>(std::floor(target / timeBase_)),
                                                AVSEEK_FLAG_BACKWARD);
    const AVIndexEntry* key = entry >= 0 ? avformat_index_get_entry(stream_, entry) : nullptr;
    return key && key->timestamp * timeBase_ <= decodedUpTo_;
  }

  bool showsAt(const AVFrame& frame, double target) const {
    const std::int64_t stamp = frame.best_effort_timestamp;
    return stamp == AV_NOPTS_VALUE || stamp * timeBase_ <= target + kTimeTolerance;
  }

  void restart() {
    steadySteps_ = 0;
    passedOver_.clear();
    decodedStamps_.clear();
    avcodec_flush_buffers(decoder_.get());
    av_frame_unref(shown_.get());
    av_frame_unref(next_.get());
    haveShown_ = haveNext_ = flushed_ = ended_ = false;
    decodedUpTo_ = -INFINITY;
  }

  void seekBefore(double target) {
    restart();
    av_seek_frame(input_.get(), stream_->index, static_cast<std::int64_t>(std::floor(target / timeBase_)),
                  AVSEEK_FLAG_BACKWARD);
    readForward(target);
    if (haveShown_) return;
    // The seek may land past the wanted time (a missing or coarse index):
    // read once more from the top.
    restart();
    avformat_seek_file(input_.get(), stream_->index, INT64_MIN, INT64_MIN, INT64_MIN, AVSEEK_FLAG_BACKWARD);
    readForward(target);
  }

  // Decodes on and keeps the last frame at or before `target`; stops at the
  // first frame after it, which is kept for the next call.
  void readForward(double target) {
    reading_ = target;
    if (haveNext_) {
      if (!showsAt(*next_, target)) return;
      take(next_);
      haveNext_ = false;
    }
    while (decodeNext()) {
      if (showsAt(*scratch_, target)) {
        take(scratch_);
        continue;
      }
      std::swap(next_, scratch_);
      haveNext_ = true;
      return;
    }
  }

  // Decodes on to the next frame, into scratch_; false at the end of the track.
  bool decodeNext() {
    while (!ended_) {
      const int received = avcodec_receive_frame(decoder_.get(), scratch_.get());
      if (received >= 0) {
        adoptHdrSignal(*scratch_, hdrSignal_);
        const std::int64_t stamp = scratch_->best_effort_timestamp;
        if (stamp != AV_NOPTS_VALUE) decodedUpTo_ = std::max(decodedUpTo_, stamp * timeBase_);
        return true;
      }
      if (received == AVERROR_EOF || flushed_) {
        ended_ = true;
        return false;
      }
      // The decoder wants more (or skipped a broken picture): feed it.
      if (av_read_frame(input_.get(), packet_.get()) < 0) {
        avcodec_send_packet(decoder_.get(), nullptr);
        flushed_ = true;
      } else {
        if (packet_->stream_index == stream_->index) {
          const bool unseen = unseenInSeries(*packet_);
          // The decoder drops such a picture only when no other refers to it.
          decoder_->skip_frame = unseen ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
          if (unseen) {
            passedOver_.push_back(packet_->pts);
          } else if (packet_->pts != AV_NOPTS_VALUE) {
            decodedStamps_.insert(packet_->pts);
          }
          avcodec_send_packet(decoder_.get(), packet_.get());
        }
        av_packet_unref(packet_.get());
      }
    }
    return false;
  }

  // Times asked at a steady pace (three equal steps forward in a row, as an
  // export at a frame rate asks them) form a series; pictures that show at
  // none of its times need not be decoded.
  void noteStep(double target) {
    const double step = target - target_;
    const bool steady = std::isfinite(step) && step > 0 && std::abs(step - step_) < 1e-6;
    steadySteps_ = steady ? steadySteps_ + 1 : 0;
    step_ = step;
  }

  // Whether no time of the series shows the packet's picture: the series'
  // first time at or after its start (the time being read, at the
  // earliest) comes only once it has stopped showing. It stops where a
  // later picture already sent to be decoded starts, and, when the packet
  // gives a length, by the end of that. Packets without a time are always
  // decoded.
  bool unseenInSeries(const AVPacket& packet) const {
    if (steadySteps_ < 2 || packet.pts == AV_NOPTS_VALUE) return false;
    const double from = static_cast<double>(packet.pts) * timeBase_;
    const double next = from <= reading_ + kTimeTolerance
                            ? reading_
                            : reading_ + std::ceil((from - kTimeTolerance - reading_) / step_) * step_;
    const auto later = decodedStamps_.upper_bound(packet.pts);
    if (later != decodedStamps_.end() && next >= static_cast<double>(*later) * timeBase_ - kTimeTolerance) return true;
    if (from <= reading_ + kTimeTolerance || packet.duration <= 0) return false;
    const double to = static_cast<double>(packet.pts + packet.duration) * timeBase_;
    return next > to + kTimeTolerance;
  }

  // Whether a picture passed over might be the one showing at `target`: one
  // later than the shown frame and not after `target`. That happens only
  // when the times leave the series' pace.
  bool passedOverShows(double target) {
    const double shownAt = haveShown_ && shown_->best_effort_timestamp != AV_NOPTS_VALUE
                               ? static_cast<double>(shown_->best_effort_timestamp) * timeBase_
                               : -INFINITY;
    std::erase_if(passedOver_, [&](std::int64_t pts) { return static_cast<double>(pts) * timeBase_ <= shownAt; });
    // Pictures still to come start after the shown one: earlier stamps can go.
    if (haveShown_ && shown_->best_effort_timestamp != AV_NOPTS_VALUE) {
      decodedStamps_.erase(decodedStamps_.begin(), decodedStamps_.upper_bound(shown_->best_effort_timestamp));
    }
    return std::any_of(passedOver_.begin(), passedOver_.end(), [&](std::int64_t pts) {
      return static_cast<double>(pts) * timeBase_ <= target + kTimeTolerance;
    });
  }

  // Makes `frame` the shown one and leaves it empty.
  void take(FramePtr& frame) {
    std::swap(shown_, frame);
    av_frame_unref(frame.get());
    haveShown_ = true;
  }

  // Beyond this many seconds past the last decoded frame, a key frame
  // nearer the wanted time is sought.
  static constexpr double kFarAhead = 2.0;

  MemoryInput input_;
  AVStream* stream_ = nullptr;
  CodecContextPtr decoder_;
  DecoderThreads threads_ = DecoderThreads::slices;
  double origin_ = 0;
  double timeBase_ = 0;
  double firstTimestamp_ = 0;
  FramePtr shown_;    // the last frame at or before target_, when haveShown_
  FramePtr next_;     // the first frame after it, when haveNext_
  FramePtr scratch_;  // receives decoded frames
  PacketPtr packet_;
  bool haveShown_ = false;
  bool haveNext_ = false;
  bool flushed_ = false;  // the end of the input was sent to the decoder
  bool ended_ = false;    // and every frame came out
  double target_ = -INFINITY;
  double decodedUpTo_ = -INFINITY;  // the latest time stamp decoded since the last seek
  double reading_ = -INFINITY;      // the time readForward reads to
  double step_ = 0;                 // the last step forward between asked times
  int steadySteps_ = 0;             // equal steps before it, since the last seek
  std::vector<std::int64_t> passedOver_;  // stamps of packets decoded only if referred to
  std::set<std::int64_t> decodedStamps_;  // stamps of packets always decoded, since the last seek
  FrameConverter converter_;
  std::optional<HdrSignal> hdrSignal_;
};

// Readers parked between calls, the most recently used first. A reader is
// taken out while it draws, so two threads never share one; a file's bytes
// are held weakly and a released file's readers are dropped.
class ReaderShelf {
 public:
  std::unique_ptr<VideoReader> take(const SharedBytes& file, double seconds, double duration) {
    std::vector<std::unique_ptr<VideoReader>> dropped;  // closed after the lock is let go
    std::lock_guard lock(mutex_);
    dropReleased(dropped);
    auto chosen = parked_.end();
    for (auto it = parked_.begin(); it != parked_.end(); ++it) {
      if (it->file.lock() != file) continue;
      if (it->reader->readsOnTo(seconds, duration)) {
        chosen = it;
        break;
      }
      if (chosen == parked_.end()) chosen = it;
    }
    if (chosen == parked_.end()) return nullptr;
    std::unique_ptr<VideoReader> reader = std::move(chosen->reader);
    parked_.erase(chosen);
    return reader;
  }

  void park(const SharedBytes& file, std::unique_ptr<VideoReader> reader) {
    std::vector<std::unique_ptr<VideoReader>> dropped;
    std::lock_guard lock(mutex_);
    dropReleased(dropped);
    parked_.insert(parked_.begin(), Parked{file, std::move(reader)});
    while (parked_.size() > kKept) {
      dropped.push_back(std::move(parked_.back().reader));
      parked_.pop_back();
    }
  }

  void closeReleased() {
    std::vector<std::unique_ptr<VideoReader>> dropped;
    std::lock_guard lock(mutex_);
    dropReleased(dropped);
  }

  std::size_t count() {
    std::vector<std::unique_ptr<VideoReader>> dropped;
    std::lock_guard lock(mutex_);
    dropReleased(dropped);
    return parked_.size();
  }

 private:
  struct Parked {
    std::weak_ptr<const Bytes> file;
    std::unique_ptr<VideoReader> reader;
  };

  void dropReleased(std::vector<std::unique_ptr<VideoReader>>& dropped) {
    for (auto it = parked_.begin(); it != parked_.end();) {
      if (it->file.expired()) {
        dropped.push_back(std::move(it->reader));
        it = parked_.erase(it);
      } else {
        ++it;
      }
    }
  }

  static constexpr std::size_t kKept = 4;
  std::mutex mutex_;
  std::vector<Parked> parked_;
};

ReaderShelf& shelf() {
  static ReaderShelf readers;
  return readers;
}

// `read` on a reader kept for the file (a new one when none is), parked
// again afterwards. A reader that failed is not parked: its position is unknown.
template <typename Read>
auto withKeptReader(const SharedBytes& file, double seconds, double duration, Read read) {
  std::unique_ptr<VideoReader> reader = shelf().take(file, seconds, duration);
  if (!reader) reader = std::make_unique<VideoReader>(*file);
  auto result = read(*reader);
  shelf().park(file, std::move(reader));
  return result;
}

}  // namespace

Canvas renderVideoFrame(std::span<const std::uint8_t> file, double seconds, double duration,
                        std::optional<FrameSize> size) {
  VideoReader reader(file);
  return reader.frameAt(seconds, duration, size);
}

Canvas renderVideoFrame(const SharedBytes& file, double seconds, double duration, std::optional<FrameSize> size) {
  if (!file) return renderVideoFrame(std::span<const std::uint8_t>(), seconds, duration, size);
  return withKeptReader(file, seconds, duration,
                        [&](VideoReader& reader) { return reader.frameAt(seconds, duration, size); });
}

Canvas renderVideoKeyFrameNear(const SharedBytes& file, double seconds, double earliest, double duration,
                               std::optional<FrameSize> size) {
  if (!file) return renderVideoFrame(std::span<const std::uint8_t>(), seconds, duration, size);
  return withKeptReader(file, seconds, duration,
                        [&](VideoReader& reader) { return reader.keyFrameNear(seconds, earliest, duration, size); });
}

DecodedVideoFrame decodeVideoFrame(const SharedBytes& file, double seconds, double duration) {
  if (!file) throw Failure("No video frame in this file.");
  return withKeptReader(file, seconds, duration,
                        [&](VideoReader& reader) { return reader.decodedAt(seconds, duration); });
}

std::size_t openVideoReaderCount() { return shelf().count(); }

void closeReadersOfReleasedFiles() { shelf().closeReleased(); }

}  // namespace corvelo
