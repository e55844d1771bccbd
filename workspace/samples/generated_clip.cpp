/*
 * Synthesises a short WebM clip in memory. Each picture is drawn with Cairo and Pango, converted
 * from BGRA to YUV 4:2:0, encoded as VP8 and handed to the muxer, followed by the stretch of tone
 * that covers the same time. Both streams must be added before the muxer starts, and both encoders
 * drained before it finishes. Bit-exact flags on the muxer and the video encoder keep the output
 * repeatable.
 */
#include "workspace/samples/generated_clip.hpp"

extern "C" {
#include <libavutil/opt.h>
}

#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <pango/pangocairo.h>

#include "engine/failure.hpp"
#include "engine/media/ffmpeg_handles.hpp"
#include "engine/transcode/audio_encoder.hpp"
#include "engine/transcode/output_muxer.hpp"

namespace corvelo {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFramesPerSecond = 30;
constexpr int kFrames = 90;
constexpr int kVideoBitrate = 700'000;
constexpr int kSampleRate = 48'000;
// Three seconds at 48,000 Hz, matching 90 frames at 30 per second. The frame loop reads 90 × 1,600
// = 144,000 samples, so raising kFrames alone would run past the end of the tone.
constexpr int kSamples = 144'000;
constexpr int kAudioBitrate = 64'000;
constexpr double kToneHz = 440;
constexpr double kToneAmplitude = 0.15;

[[noreturn]] void cannotMake() { throw Failure("The generated sample clip could not be made."); }

struct ContextFree {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};
struct LayoutFree {
  void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
struct FontFree {
  void operator()(PangoFontDescription* font) const { pango_font_description_free(font); }
};

// Paints the whole surface first, so nothing of the previous frame remains on the shared canvas.
// Frame 45 has hue 180 and its square at x = 270; in frame 89 the square spans 534 to 574, still
// inside the 640 pixels.
void drawFrame(Canvas& canvas, int n) {
  std::unique_ptr<cairo_t, ContextFree> context(cairo_create(canvas.surface()));
  cairo_t* cr = context.get();
  const Rgb fill = hslColour(4.0 * n, 0.6, 0.25);
  cairo_set_source_rgb(cr, fill.r / 255.0, fill.g / 255.0, fill.b / 255.0);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);

  std::unique_ptr<PangoLayout, LayoutFree> layout(pango_cairo_create_layout(cr));
  std::unique_ptr<PangoFontDescription, FontFree> font(pango_font_description_from_string("sans-serif"));
  if (!layout || !font) throw std::bad_alloc();
  // An absolute size is in device units times PANGO_SCALE, so the text is 32 pixels high whatever
  // the font resolution.
  pango_font_description_set_absolute_size(font.get(), 32 * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), font.get());
  const std::string text = "Corvelo \u2022 frame " + std::to_string(n);
  pango_layout_set_text(layout.get(), text.c_str(), static_cast<int>(text.size()));
  // The text's baseline starts at (30, 100), as a canvas draws text by default.
  const double ascent = pango_layout_get_baseline(layout.get()) / static_cast<double>(PANGO_SCALE);
  cairo_move_to(cr, 30, 100 - ascent);
  pango_cairo_show_layout(cr, layout.get());
  // Drops the current point left by the text, so the square starts from an empty path.
  cairo_new_path(cr);

  cairo_rectangle(cr, 6.0 * n, 220, 40, 40);
  cairo_fill(cr);
}

CodecContextPtr openVp8(bool globalHeader) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libvpx");
  if (!codec) cannotMake();
  CodecContextPtr encoder(avcodec_alloc_context3(codec));
  if (!encoder) throw std::bad_alloc();
  encoder->width = kWidth;
  encoder->height = kHeight;
  encoder->pix_fmt = AV_PIX_FMT_YUV420P;
  encoder->time_base = AVRational{1, kFramesPerSecond};
  encoder->framerate = AVRational{kFramesPerSecond, 1};
  encoder->sample_aspect_ratio = AVRational{1, 1};
  encoder->bit_rate = kVideoBitrate;
  // At most 30 frames, one second, between key frames.
  encoder->gop_size = kFramesPerSecond;
  encoder->color_range = AVCOL_RANGE_MPEG;
  encoder->colorspace = AVCOL_SPC_SMPTE170M;
  encoder->thread_count = 0;
  encoder->flags |= AV_CODEC_FLAG_BITEXACT;
  // Some containers want codec headers once in the stream's setup data instead of in the packets;
  // the muxer says which.
  if (globalHeader) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // These are libvpx's private options, and they must be set before the encoder is opened to take
  // effect. Both favour speed over compression.
  av_opt_set(encoder->priv_data, "deadline", "realtime", 0);
  av_opt_set_int(encoder->priv_data, "cpu-used", 8, 0);
  if (avcodec_open2(encoder.get(), codec, nullptr) < 0) cannotMake();
  return encoder;
}

// Sends a frame (null to drain) and writes what comes out.
void encodeVideo(AVCodecContext& encoder, AVFrame* frame, AVPacket& packet, OutputMuxer& muxer, AVStream* stream) {
  if (avcodec_send_frame(&encoder, frame) < 0) cannotMake();
  while (true) {
    const int result = avcodec_receive_packet(&encoder, &packet);
    // EAGAIN means the encoder wants another frame first, and EOF that draining is complete.
    // Neither is an error.
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
    if (result < 0) cannotMake();
    muxer.write(stream, packet, encoder.time_base);
    // The caller's one packet is reused for each receive, so its data is let go here.
    av_packet_unref(&packet);
  }
}

}  // namespace

// Works from chroma, the spread between the strongest and weakest channel, and m, the amount added
// to all three. For hue 0, saturation 0.6 and lightness 0.25, chroma is 0.3 and m is 0.1, so red
// is 0.4 and the others 0.1: (102, 26, 26).
Rgb hslColour(double hue, double saturation, double lightness) {
  // Wraps any finite hue into 0 up to 360, negative ones included: -30 becomes 330.
  hue = std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0);
  const double chroma = (1 - std::fabs(2 * lightness - 1)) * saturation;
  const double x = chroma * (1 - std::fabs(std::fmod(hue / 60, 2.0) - 1));
  const double m = lightness - chroma / 2;
  double r = 0, g = 0, b = 0;
  // Each 60-degree sector has its own strongest and middle channel; the third stays at zero until
  // m is added.
  switch (static_cast<int>(hue / 60)) {
    case 0: r = chroma, g = x; break;
    case 1: r = x, g = chroma; break;
    case 2: g = chroma, b = x; break;
    case 3: g = x, b = chroma; break;
    case 4: r = x, b = chroma; break;
    default: r = chroma, b = x; break;
  }
  auto byte = [m](double value) { return static_cast<std::uint8_t>(std::lround((value + m) * 255)); };
  return {byte(r), byte(g), byte(b)};
}

MediaFile generatedTestClip() {
  OutputMuxer muxer("webm");
  muxer.format()->flags |= AVFMT_FLAG_BITEXACT;
  CodecContextPtr video = openVp8(muxer.wantsGlobalHeaders());
  AVStream* videoStream = muxer.addStream(*video);

  // The packet callback is needed to open the encoder, yet the stream can only be made from the
  // opened encoder. Both variables are therefore captured by reference and filled in before any
  // audio is written.
  AVStream* audioStream = nullptr;
  AVRational audioTimeBase{1, kSampleRate};
  auto audio = AudioEncoder::open("webm", kSampleRate, 1, kAudioBitrate, muxer.wantsGlobalHeaders(),
                                  [&](AVPacket& packet) { muxer.write(audioStream, packet, audioTimeBase); });
  if (!audio) cannotMake();
  audioTimeBase = audio->context().time_base;
  audioStream = muxer.addStream(audio->context());
  muxer.start(nullptr);

  std::vector<float> tone(kSamples);
  for (int i = 0; i < kSamples; ++i) {
    tone[static_cast<std::size_t>(i)] =
        static_cast<float>(kToneAmplitude * std::sin(2 * M_PI * kToneHz * i / kSampleRate));
  }

  Canvas canvas(kWidth, kHeight);
  FramePtr frame = makeFrame();
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = kWidth;
  frame->height = kHeight;
  if (av_frame_get_buffer(frame.get(), 0) < 0) throw std::bad_alloc();
  // Source and target sizes are equal, so this converts the pixel format without scaling.
  SwsPtr converter(sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGRA, kWidth, kHeight, AV_PIX_FMT_YUV420P,
                                  SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr));
  if (!converter) throw std::bad_alloc();
  PacketPtr packet = makePacket();
  // 48,000 / 30 is exactly 1,600, so no samples are left over between frames.
  constexpr int kSamplesPerFrame = kSampleRate / kFramesPerSecond;
  for (int n = 0; n < kFrames; ++n) {
    drawFrame(canvas, n);
    // The encoder may still hold a reference to the last picture's buffer; this gives the frame a
    // buffer of its own before it is overwritten.
    if (av_frame_make_writable(frame.get()) < 0) throw std::bad_alloc();
    // Cairo's premultiplied ARGB32 is B, G, R, A in memory; the frame is opaque.
    const std::uint8_t* rows[1] = {canvas.row(0)};
    const int strides[1] = {canvas.stride()};
    sws_scale(converter.get(), rows, strides, 0, kHeight, frame->data, frame->linesize);
    // Timestamps count in the encoder's time base of 1/30 second, so the frame number is the time.
    frame->pts = n;
    frame->pkt_duration = 1;
    encodeVideo(*video, frame.get(), *packet, muxer, videoStream);
    const float* plane = tone.data() + static_cast<std::ptrdiff_t>(n) * kSamplesPerFrame;
    audio->write(&plane, kSamplesPerFrame);
  }
  // Packets still held inside the encoders must reach the muxer before finish() closes the file.
  encodeVideo(*video, nullptr, *packet, muxer, videoStream);
  audio->finish();

  MediaFile clip;
  clip.name = kGeneratedClipName;
  clip.mimeType = kGeneratedClipType;
  clip.bytes = std::make_shared<const Bytes>(muxer.finish());
  return clip;
}

}  // namespace corvelo
