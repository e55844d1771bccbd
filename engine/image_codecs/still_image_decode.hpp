#pragma once
// Decoding still images: the in-process decoders first, the image codec
// worker as the fallback for WebP and AVIF files.
#include <optional>

#include "engine/bytes.hpp"
#include "engine/image/canvas.hpp"
#include "engine/image/video_frame.hpp"

namespace corvelo {

// A decoded still image and where it came from.
struct DecodedStillImage {
  Canvas picture;
  bool fromCodecWorker = false;
};

// Decodes `reference` (the file itself or a picture made from it, such as
// inspectImage's preview). When that fails, a `file` typed "image/webp" or
// "image/avif" is decoded from its own bytes by the codec worker; a file typed
// "image/heic" or "image/heif" fails with "This browser cannot decode this
// HEIC photo. Try current Safari on iPhone or Mac, or use a JPEG copy."; any
// other failure passes on unchanged. Without a file there is no fallback.
// With `cover`, a decoder that can decode a smaller picture cheaply (JPEG)
// stops at the smallest size that still covers it.
DecodedStillImage decodeStillImage(const MediaFile* file, const MediaFile& reference,
                                   std::optional<FrameSize> cover = std::nullopt);

// The upright size a decode of the file gives, from its headers alone when
// they can be read (a file damaged past them passes here), else from a decode
// with the fallbacks and sentences above. Fails with the oversize sentence
// of checkPhotoSize beyond the canvas limits.
FrameSize readStillImageSize(const MediaFile& file);

// The picture of a file (or reference) on a canvas of its own size.
Canvas loadImage(const MediaFile& file);

}  // namespace corvelo
