#pragma once
// The facts the workspace keeps for every still image it adds.
#include "engine/bytes.hpp"

namespace corvelo {

inline constexpr int kThumbnailSide = 160;

struct ImageFacts {
  int width = 0;   // the decoded, upright size
  int height = 0;
  Bytes thumbnail;  // PNG, longer side at most 160 pixels, never enlarged
  // What the full picture can be decoded from again: the file itself, or a
  // PNG of the whole picture when only the codec worker could decode it.
  MediaFile preview;
};

// Decodes the file (typed by detectStillImageType) and fails with "This
// image is {width} × {height} pixels. Choose a photo up to 64 megapixels and
// 16,384 pixels per side." beyond the canvas limits.
ImageFacts inspectImage(const MediaFile& file);

}  // namespace corvelo
