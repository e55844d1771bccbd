#include "engine/transcode/video_encoder.hpp"

extern "C" {
#include <libavutil/opt.h>
}

#include <cmath>

#include "engine/failure.hpp"
#include "engine/transcode/codec_levels.hpp"

namespace corvelo {
namespace {

// Key frames come only from the 2-second rule, so the encoders' own
// placement is pushed out of reach.
constexpr int kNoAutomaticKeyFrames = 1 << 20;

void configureH264(AVCodecContext& encoder, const VideoEncoderSettings& settings) {
  // "veryfast" keeps a 1080p → 720p conversion above twice real time on two
  // cores; slower presets fall below it.
  av_opt_set(encoder.priv_data, "preset", "veryfast", 0);
  if (settings.baseline) {
    av_opt_set(encoder.priv_data, "profile", "baseline", 0);
    av_opt_set(encoder.priv_data, "level", "4.0", 0);
  } else {
    av_opt_set(encoder.priv_data, "profile", "high", 0);
    const CodecLevel level = h264LevelFor(settings.width, settings.height, settings.bitrate.value_or(0));
    av_opt_set(encoder.priv_data, "level", level.name.c_str(), 0);
  }
  av_opt_set(encoder.priv_data, "forced-idr", "1", 0);
  av_opt_set(encoder.priv_data, "x264-params", "scenecut=0:force-cfr=1", 0);
  if (!settings.bitrate) av_opt_set(encoder.priv_data, "crf", "23", 0);
}

void configureVp9(AVCodecContext& encoder, const VideoEncoderSettings& settings) {
  // Real-time mode at speed 6 with row threading: about twice real time for
  // 1080p → 720p on two cores; "good" mode is several times slower.
  av_opt_set(encoder.priv_data, "deadline", "realtime", 0);
  av_opt_set_int(encoder.priv_data, "cpu-used", 6, 0);
  av_opt_set_int(encoder.priv_data, "row-mt", 1, 0);
  av_opt_set_int(encoder.priv_data, "tile-columns", 2, 0);
  encoder.profile = FF_PROFILE_VP9_0;
  const CodecLevel level = vp9LevelFor(settings.width, settings.height, settings.bitrate.value_or(0));
  encoder.level = level.idc;
  if (!settings.bitrate) {
    av_opt_set(encoder.priv_data, "crf", "32", 0);
    encoder.bit_rate = 0;
  }
}

}  // namespace

VideoEncoder::VideoEncoder(CodecContextPtr encoder, PacketOut out)
    : encoder_(std::move(encoder)), out_(std::move(out)), packet_(makePacket()) {}

std::unique_ptr<VideoEncoder> VideoEncoder::open(const VideoEncoderSettings& settings, PacketOut out) {
  const bool h264 = settings.format == "mp4";
  const AVCodec* codec = avcodec_find_encoder_by_name(h264 ? "libx264" : "libvpx-vp9");
  if (!codec) return nullptr;
  CodecContextPtr encoder(avcodec_alloc_context3(codec));
  if (!encoder) throw std::bad_alloc();
  encoder->width = settings.width;
  encoder->height = settings.height;
  encoder->pix_fmt = AV_PIX_FMT_YUV420P;
  encoder->sample_aspect_ratio = AVRational{1, 1};
  encoder->time_base = settings.timeBase;
  encoder->color_range = AVCOL_RANGE_MPEG;
  encoder->color_primaries = settings.primaries;
  encoder->color_trc = settings.transfer;
  encoder->colorspace = settings.matrix;
  encoder->thread_count = 0;
  encoder->gop_size = kNoAutomaticKeyFrames;
  if (settings.frameRate.num > 0 && settings.frameRate.den > 0) {
    encoder->framerate = settings.frameRate;
    // libvpx takes this as every frame's duration for its rate control;
    // one tick of a fine time base would starve the first frames.
    const double ticks = 1.0 / (av_q2d(settings.frameRate) * av_q2d(settings.timeBase));
    encoder->ticks_per_frame = std::max(1, static_cast<int>(std::lround(ticks)));
  }
  if (settings.bitrate) {
    // The target is a promise about the file's size: H.264 may spend less
    // on simple pictures but never runs above it for long (a buffer of two
    // seconds); VP9 holds it as a constant rate, starting with the buffer at
    // the level it keeps, so neither a short section nor a long export
    // drifts from it while the encoder settles.
    const auto bits = static_cast<std::int64_t>(*settings.bitrate);
    encoder->bit_rate = bits;
    encoder->rc_max_rate = bits;
    encoder->rc_buffer_size = static_cast<int>(std::min<std::int64_t>(2 * bits, INT32_MAX));
    if (!h264) {
      encoder->rc_min_rate = bits;
      encoder->rc_initial_buffer_occupancy = encoder->rc_buffer_size / 6 * 5;
    }
  }
  if (settings.globalHeader) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (h264) {
    configureH264(*encoder, settings);
  } else {
    configureVp9(*encoder, settings);
  }
  if (avcodec_open2(encoder.get(), codec, nullptr) < 0) return nullptr;
  return std::unique_ptr<VideoEncoder>(new VideoEncoder(std::move(encoder), std::move(out)));
}

void VideoEncoder::encode(AVFrame& frame, std::int64_t pts, std::int64_t duration) {
  frame.pts = pts;
  frame.pkt_duration = duration;
  // Whole 2-second intervals elapsed at this frame; a new one starts a key frame.
  const AVRational base = encoder_->time_base;
  const std::int64_t interval = static_cast<std::int64_t>(
      std::floor(static_cast<double>(pts) * base.num / (2.0 * base.den)));
  const bool key = interval != interval_;
  interval_ = interval;
  frame.pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  frame.key_frame = key ? 1 : 0;
  durations_[pts] = duration;
  if (avcodec_send_frame(encoder_.get(), &frame) < 0) throw Failure("Video encoding failed.");
  drain();
}

void VideoEncoder::finish() {
  if (avcodec_send_frame(encoder_.get(), nullptr) < 0) throw Failure("Video encoding failed.");
  drain();
}

void VideoEncoder::drain() {
  while (true) {
    const int result = avcodec_receive_packet(encoder_.get(), packet_.get());
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
    if (result < 0) throw Failure("Video encoding failed.");
    if (const auto found = durations_.find(packet_->pts); found != durations_.end()) {
      packet_->duration = found->second;
      durations_.erase(found);
    }
    out_(*packet_);
    av_packet_unref(packet_.get());
  }
}

}  // namespace corvelo
