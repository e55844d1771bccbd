// Decoding WebP files with libwebp straight into the canvas rows, already
// premultiplied.
#include <memory>

#include <webp/decode.h>
#include <webp/demux.h>

#include "engine/failure.hpp"
#include "engine/image_codecs/picture_decoders.hpp"
#include "engine/image/picture_limits.hpp"

namespace corvelo {
namespace {

struct DemuxerFree {
  void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};

// The first frame of an animated file (which WebPDecode refuses), so that
// such a file still shows a picture, as in a browser.
bool firstFrameOf(std::span<const std::uint8_t> bytes, WebPData& frame) {
  WebPData data{bytes.data(), bytes.size()};
  std::unique_ptr<WebPDemuxer, DemuxerFree> demuxer(WebPDemux(&data));
  if (!demuxer || !(WebPDemuxGetI(demuxer.get(), WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG)) return false;
  WebPIterator iterator;
  if (!WebPDemuxGetFrame(demuxer.get(), 1, &iterator)) return false;
  frame = iterator.fragment;  // points into `bytes`, which outlive the demuxer
  WebPDemuxReleaseIterator(&iterator);
  return true;
}

// The first frame's features, refused when they do not give a picture that
// may be held.
WebPData readFeatures(std::span<const std::uint8_t> bytes, WebPDecoderConfig& config) {
  WebPData frame{bytes.data(), bytes.size()};
  firstFrameOf(bytes, frame);
  if (!WebPInitDecoderConfig(&config) || WebPGetFeatures(frame.bytes, frame.size, &config.input) != VP8_STATUS_OK ||
      config.input.width <= 0 || config.input.height <= 0) {
    throw Failure(kUndecodableText);
  }
  checkPhotoSize(config.input.width, config.input.height);
  return frame;
}

}  // namespace

FrameSize webpPictureSize(std::span<const std::uint8_t> bytes) {
  WebPDecoderConfig config;
  readFeatures(bytes, config);
  return {config.input.width, config.input.height};
}

Canvas decodeWebpPicture(std::span<const std::uint8_t> bytes) {
  WebPDecoderConfig config;
  const WebPData frame = readFeatures(bytes, config);
  Canvas picture(config.input.width, config.input.height);
  // A file that says it has no alpha is opaque, whatever its pixels carry
  // (a lossless palette index past the palette reads as transparent black):
  // libwebp's own colour output, without alpha, shows such pixels opaque.
  const bool opaque = !config.input.has_alpha;
  config.output.colorspace = opaque ? MODE_BGRA : MODE_bgrA;  // premultiplied B, G, R, A: the canvas layout
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = picture.row(0);
  config.output.u.RGBA.stride = picture.stride();
  config.output.u.RGBA.size = static_cast<std::size_t>(picture.stride()) * picture.height();
  const VP8StatusCode status = WebPDecode(frame.bytes, frame.size, &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) throw Failure(kUndecodableText);
  if (opaque) {
    for (int y = 0; y < picture.height(); ++y) {
      std::uint8_t* row = picture.row(y);
      for (int x = 0; x < picture.width(); ++x) row[x * 4 + 3] = 255;
    }
  }
  picture.markDirty();
  return picture;
}

}  // namespace corvelo
