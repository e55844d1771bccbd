#pragma once
// Opening AVIF files with libavif, set up the same way for every decode.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include <avif/avif.h>

namespace corvelo {

struct AvifDecoderFree {
  void operator()(avifDecoder* decoder) const { avifDecoderDestroy(decoder); }
};
using AvifDecoderPtr = std::unique_ptr<avifDecoder, AvifDecoderFree>;

// A decoder over the bytes (which must outlive it) with the file's header
// parsed: one thread, no Exif or XMP. Nothing when libavif refuses the bytes.
AvifDecoderPtr parseAvif(std::span<const std::uint8_t> bytes);

// The picture's clean aperture (its `clap` crop) as a rectangle of the coded
// picture, by libavif's own conversion: the whole picture when the file has
// no crop, nothing when libavif finds the crop invalid (outside the picture,
// off the pixel grid, or split across chroma samples). The crop comes before
// the rotation and mirror.
std::optional<avifCropRect> avifCleanAperture(const avifImage& image);

}  // namespace corvelo
