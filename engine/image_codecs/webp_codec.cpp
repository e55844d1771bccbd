/*
 * Turns rows of pixels into a WebP file, and a WebP file back into RGBA rows, through libwebp.
 * Encoding builds and validates a configuration, imports the pixels into a WebPPicture, then lets
 * WebPEncode push its output through one callback into a byte vector while another polls the
 * cancel token. Decoding reads the header first, so that the pixel limit applies before the pixel
 * buffer is allocated. Encoding failures are thrown, while a file that cannot be decoded gives
 * false.
 */
#include "engine/image_codecs/webp_codec.hpp"

#include <cstring>
#include <memory>

#include <webp/decode.h>

#include "engine/failure.hpp"

namespace corvelo {

WebPConfig webpEncoderConfig(int quality, bool lossless) {
  WebPConfig config;
  WebPConfigInit(&config);  // fills the version check fields; every setting is then set below
  config.quality = static_cast<float>(quality);
  config.lossless = lossless ? 1 : 0;
  config.exact = 1;  // keep the colours under fully transparent pixels
  config.method = 4;
  config.sns_strength = 50;
  config.filter_strength = 60;
  config.filter_sharpness = 0;
  config.filter_type = 1;
  config.partitions = 0;
  config.segments = 4;
  config.pass = 1;
  config.show_compressed = 0;
  config.preprocessing = 0;
  config.autofilter = 0;
  config.partition_limit = 0;
  config.alpha_compression = 1;
  config.alpha_filtering = 1;
  config.alpha_quality = 100;
  config.target_size = 0;
  config.target_PSNR = 0;
  config.image_hint = WEBP_HINT_DEFAULT;
  config.emulate_jpeg_size = 0;
  config.thread_level = 0;
  config.low_memory = 0;
  config.near_lossless = 100;
  config.use_delta_palette = 0;
  config.use_sharp_yuv = 0;
  config.qmin = 0;  // libwebp's own bounds: no limit on the quantiser
  config.qmax = 100;
  return config;
}

namespace {

// The picture struct lives on the stack: only the buffers libwebp attached to it are released, not
// the struct itself.
struct PictureFree {
  void operator()(WebPPicture* picture) const { WebPPictureFree(picture); }
};

// libwebp hands over the file in pieces, in order, so each is appended; returning 0 would abort
// the encoding.
extern "C" int appendToBytes(const std::uint8_t* data, std::size_t size, const WebPPicture* picture) {
  auto* out = static_cast<Bytes*>(picture->custom_ptr);
  out->insert(out->end(), data, data + size);
  return 1;
}

// Returning 0 makes WebPEncode stop and fail, so a cancelled encoding leaves encodeWebp as the
// same Failure as an encoder error.
extern "C" int keepGoing(int, const WebPPicture* picture) {
  return static_cast<const CancelToken*>(picture->user_data)->cancelled() ? 0 : 1;
}

}  // namespace

Bytes encodeWebp(const PixelRows& pixels, int quality, bool lossless, const CancelToken& stop,
                 const std::function<void()>& rowsRead) {
  const WebPConfig config = webpEncoderConfig(quality, lossless);
  if (!WebPValidateConfig(&config)) throw Failure("Image encoding failed.");
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) throw Failure("Image encoding failed.");
  std::unique_ptr<WebPPicture, PictureFree> owner(&picture);
  picture.width = pixels.width;
  picture.height = pixels.height;
  // Lossless works on ARGB; lossy on YUV, converted here once.
  picture.use_argb = config.lossless;
  // The import copies into the layout chosen by use_argb, so that flag has to be set before this
  // call.
  const int imported = pixels.bgra ? WebPPictureImportBGRA(&picture, pixels.data, pixels.stride)
                                   : WebPPictureImportRGBA(&picture, pixels.data, pixels.stride);
  if (!imported) throw std::bad_alloc();
  if (rowsRead) rowsRead();
  Bytes encoded;
  picture.writer = appendToBytes;
  picture.custom_ptr = &encoded;
  picture.progress_hook = keepGoing;
  picture.user_data = const_cast<CancelToken*>(&stop);
  if (!WebPEncode(&config, &picture) || encoded.empty()) throw Failure("Image encoding failed.");
  return encoded;
}

bool decodeWebpPixels(std::span<const std::uint8_t> bytes, std::int64_t maxPixels, RgbaPixels& out) {
  int width = 0;
  int height = 0;
  if (!WebPGetInfo(bytes.data(), bytes.size(), &width, &height) || width <= 0 || height <= 0 ||
      std::int64_t{width} * height > maxPixels) {
    return false;
  }
  // Four bytes per pixel: 100 × 50 takes 20,000 bytes in rows of 400. `out` is assigned only after
  // a full decode, so a failure leaves it as it was.
  Bytes pixels(static_cast<std::size_t>(width) * height * 4);
  if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), pixels.data(), pixels.size(), width * 4)) return false;
  out = RgbaPixels{width, height, std::move(pixels)};
  return true;
}

}  // namespace corvelo
