/*
 * Decodes a still image once and takes from that one canvas all that is kept about it: its size, a
 * small PNG thumbnail and a source for decoding it again. The size check comes before the
 * thumbnail and the preview are made, so a picture that is too large costs no encoding.
 */
#include "engine/image_codecs/image_inspection.hpp"

#include <algorithm>
#include <string>

#include "engine/image/create_canvas.hpp"
#include "engine/image_codecs/picture_encoders.hpp"
#include "engine/image/picture_limits.hpp"
#include "engine/image_codecs/still_image_decode.hpp"
#include "engine/math/round.hpp"

namespace corvelo {
namespace {

// Pictures a web view shows as they are. Any other (HEIC, AVIF) is shown,
// and decoded again, from a PNG of the decoded picture.
bool webViewShows(const std::string& type) {
  return type == "image/png" || type == "image/jpeg" || type == "image/webp" || type == "image/gif";
}

}  // namespace

ImageFacts inspectImage(const MediaFile& file) {
  DecodedStillImage decoded = decodeStillImage(&file, file);
  const Canvas& picture = decoded.picture;
  const int width = picture.width();
  const int height = picture.height();
  checkPhotoSize(width, height);

  // The cap at 1.0 keeps small pictures at their own size; 4000 × 3000 gives 0.04 and a 160 × 120
  // thumbnail.
  const double scale = std::min(1.0, static_cast<double>(kThumbnailSide) / std::max(width, height));
  // A very narrow side could round to 0: 10000 × 20 scales to 160 × 0.32, so each side is held to
  // at least 1.
  const int thumbWidth = std::max(1, static_cast<int>(roundHalfUp(width * scale)));
  const int thumbHeight = std::max(1, static_cast<int>(roundHalfUp(height * scale)));
  ImageFacts facts;
  facts.width = width;
  facts.height = height;
  facts.thumbnail = encodePng(createCanvas(picture, thumbWidth, thumbHeight));
  if (decoded.fromCodecWorker || !webViewShows(file.mimeType)) {
    facts.preview = MediaFile{file.name, "image/png", std::make_shared<const Bytes>(encodePng(picture, kFastPng)),
                              file.modifiedMs};
  } else {
    facts.preview = file;
  }
  return facts;
}

}  // namespace corvelo
