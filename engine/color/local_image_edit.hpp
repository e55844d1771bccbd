#pragma once
// One-shot edits of a still picture made on the device, each giving a new
// PNG file: "cutout" clears a solid background connected to the border,
// "enhance" lifts darker tones.
#include <string>

#include "engine/bytes.hpp"
#include "engine/failure.hpp"
#include "engine/image/render_item.hpp"

namespace corvelo {

enum class LocalEditKind { cutout, enhance };

inline constexpr const char* kCutoutUnsuitableText =
    "This cutout works best with a solid background and a distinct subject.";

// The cutout found no usable background: it reached under 2 % or over 98 %
// of the picture. Callers offer another edit instead of reporting an error.
class CutoutUnsuitableError : public Failure {
 public:
  CutoutUnsuitableError() : Failure(kCutoutUnsuitableText) {}
};

// "cutout" or "enhance".
const char* localEditKindName(LocalEditKind kind);

// The item's name without its last extension, "-", the kind and ".png":
// "Beach.photo.JPG" → "Beach.photo-cutout.png".
std::string localEditFileName(const std::string& itemName, LocalEditKind kind);

// Edits the item's source picture at its natural size and answers the PNG
// file ("image/png") named by localEditFileName. Decoding and encoding
// failures pass through; the cutout fails with CutoutUnsuitableError.
MediaFile localImageEdit(const RenderItem& item, LocalEditKind kind);

}  // namespace corvelo
