#include "engine/image_codecs/still_image_decode.hpp"

#include "engine/failure.hpp"
#include "engine/image_codecs/picture_decoders.hpp"
#include "engine/image/picture_limits.hpp"
#include "engine/workers/image_codec_worker.hpp"

namespace corvelo {
namespace {

DecodedStillImage decodeOnCodecWorker(const MediaFile& file, const char* format) {
  ImageCodecRequest request;
  request.op = "decode";
  request.format = format;
  request.bytes = file.bytes;  // shared, not copied
  ImageCodecReply reply = runImageCodec(std::move(request));
  Canvas picture(reply.width, reply.height);
  picture.writeRgba(reply.pixels);
  return {std::move(picture), true};
}

}  // namespace

DecodedStillImage decodeStillImage(const MediaFile* file, const MediaFile& reference,
                                   std::optional<FrameSize> cover) {
  try {
    return {decodePicture(reference.view(), cover), false};
  } catch (const PictureTooLarge&) {
    throw;  // the size is known; no other decoder would hold it either
  } catch (const Failure&) {
    if (!file) throw;
    if (file->mimeType == "image/webp") return decodeOnCodecWorker(*file, "webp");
    if (file->mimeType == "image/avif") return decodeOnCodecWorker(*file, "avif");
    if (file->mimeType == "image/heic" || file->mimeType == "image/heif") {
      throw Failure(kHeicUndecodableText);
    }
    throw;
  }
}

FrameSize readStillImageSize(const MediaFile& file) {
  FrameSize size;
  try {
    size = readPictureSize(file.view());
  } catch (const PictureTooLarge&) {
    throw;
  } catch (const Failure&) {
    // Headers only a decoder (or the codec worker) gets past: decode, for
    // the same answer and the same refusal.
    const DecodedStillImage decoded = decodeStillImage(&file, file);
    size = {decoded.picture.width(), decoded.picture.height()};
  }
  checkPhotoSize(size.width, size.height);
  return size;
}

Canvas loadImage(const MediaFile& file) { return std::move(decodeStillImage(&file, file).picture); }

}  // namespace corvelo
