#pragma once
// Opening AVIF files with libavif, set up the same way for every decode.
#include <cstdint>
#include <memory>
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

}  // namespace corvelo
