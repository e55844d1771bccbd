#include "engine/estimate/preview_stills.hpp"

#include "engine/failure.hpp"
#include "engine/gif/gif_source.hpp"
#include "engine/image_codecs/picture_decoders.hpp"
#include "engine/image_codecs/picture_encoders.hpp"

namespace corvelo {
namespace {

// What `read` gives of an encoded picture; any failure to read it is the
// preview's one sentence.
template <typename Read>
auto readOrRefuse(Read&& read) {
  try {
    return read();
  } catch (const Failure&) {
    throw Failure("Could not read the image.");
  }
}

Canvas readPicture(std::span<const std::uint8_t> picture) {
  return readOrRefuse([&] { return decodePicture(picture); });
}

}  // namespace

Bytes videoStillPng(std::span<const std::uint8_t> clip, double seconds, double duration, FrameSize size) {
  return encodePng(renderVideoFrame(clip, seconds, duration, size), kFastPng);
}

Bytes gifFramePng(std::span<const std::uint8_t> file, double seconds) {
  GifSource source(file, true);
  Canvas canvas(source.width(), source.height());
  source.drawWith(file, canvas, seconds);
  return encodePng(canvas, kFastPng);
}

void checkReadablePicture(std::span<const std::uint8_t> picture) {
  // The picture was just encoded here: its headers tell whether a viewer
  // can take it, without decoding every pixel of a large photo again.
  readOrRefuse([&] { return readPictureSize(picture); });
}

Bytes decodedPicturePng(std::span<const std::uint8_t> picture) { return encodePng(readPicture(picture), kFastPng); }

}  // namespace corvelo
