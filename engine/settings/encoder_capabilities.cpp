/*
 * Finds out which encoders work by actually opening them, because an encoder that is present can
 * still refuse its settings. An enumerator is mapped to an encoder name and test settings, a fresh
 * context is filled in, and the result of opening it is the answer. probeEncoders repeats that
 * work on every call, while platformCanEncode keeps the first answer per codec in function statics
 * for the life of the process.
 */
#include "engine/settings/encoder_capabilities.hpp"

#include <cstddef>
#include <mutex>

#include "engine/media/ffmpeg_handles.hpp"

namespace corvelo {
namespace {

// Whether `codec` can be opened as an encoder once `configure` has set up its
// context. One thread is enough for a test open.
template <class Configure>
bool opens(const AVCodec* codec, Configure configure) {
  // The lookup by name yields null when FFmpeg has no such encoder. Testing it before configure
  // matters, since both configure lambdas dereference the codec.
  if (codec == nullptr) return false;
  CodecContextPtr context(avcodec_alloc_context3(codec));
  if (!context) return false;
  context->thread_count = 1;
  if (!configure(*context)) return false;
  return avcodec_open2(context.get(), codec, nullptr) >= 0;
}

bool canEncodeVideo(const char* encoderName, int width, int height) {
  const AVCodec* codec = avcodec_find_encoder_by_name(encoderName);
  return opens(codec, [&](AVCodecContext& context) {
    AVPixelFormat format = AV_PIX_FMT_YUV420P;
    // A null list means the encoder does not state its formats, so the open itself decides.
    if (codec->pix_fmts != nullptr) {
      bool offered = false;
      for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
        offered = offered || *f == AV_PIX_FMT_YUV420P;
      }
      if (!offered) return false;
    }
    context.pix_fmt = format;
    context.width = width;
    context.height = height;
    context.time_base = {1, 30};
    context.framerate = {30, 1};
    context.bit_rate = 2'000'000;
    return true;
  });
}

bool canEncodeAudio(const char* encoderName, int sampleRate, int channels) {
  const AVCodec* codec = avcodec_find_encoder_by_name(encoderName);
  return opens(codec, [&](AVCodecContext& context) {
    if (codec->supported_samplerates != nullptr) {
      bool offered = false;
      for (const int* rate = codec->supported_samplerates; *rate != 0; ++rate) {
        offered = offered || *rate == sampleRate;
      }
      if (!offered) return false;
    }
    // Encoders differ in the sample format they take, so the first one listed is used instead of a
    // fixed choice.
    if (codec->sample_fmts == nullptr || codec->sample_fmts[0] == AV_SAMPLE_FMT_NONE) return false;
    context.sample_fmt = codec->sample_fmts[0];
    context.sample_rate = sampleRate;
    av_channel_layout_default(&context.ch_layout, channels);
    context.time_base = {1, sampleRate};
    context.bit_rate = 128'000;
    return true;
  });
}

bool probeEncoder(EncoderCodec codec) {
  switch (codec) {
    case EncoderCodec::h264:
      return canEncodeVideo("libx264", 1280, 720);
    case EncoderCodec::vp9:
      return canEncodeVideo("libvpx-vp9", 1280, 720);
    case EncoderCodec::aac:
      return canEncodeAudio("aac", 48000, 2);
    case EncoderCodec::opus:
      return canEncodeAudio("libopus", 48000, 2);
  }
  // Reached only for a value outside the enumerators.
  return false;
}

}  // namespace

EncoderCapabilities probeEncoders() {
  return {probeEncoder(EncoderCodec::h264), probeEncoder(EncoderCodec::vp9), probeEncoder(EncoderCodec::aac),
          probeEncoder(EncoderCodec::opus)};
}

bool platformCanEncode(EncoderCodec codec) {
  // Opening an encoder costs tens of milliseconds (VP9's most), so each is
  // asked only when a caller needs its answer.
  static std::once_flag asked[4];
  // Each element is written inside call_once, which makes the write visible to every caller that
  // returns from it, so plain bools need no lock. Both arrays need one element per EncoderCodec
  // enumerator.
  static bool answers[4];
  const auto index = static_cast<std::size_t>(codec);
  std::call_once(asked[index], [&] { answers[index] = probeEncoder(codec); });
  return answers[index];
}

EncoderCapabilities platformEncoderCapabilities() {
  return {platformCanEncode(EncoderCodec::h264), platformCanEncode(EncoderCodec::vp9),
          platformCanEncode(EncoderCodec::aac), platformCanEncode(EncoderCodec::opus)};
}

}  // namespace corvelo
