#pragma once
// Windows icon files holding one square PNG image per size: the 6-byte
// header, a 16-byte directory entry per image, then the PNG files in
// directory order.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "engine/bytes.hpp"

namespace corvelo {

// Layout shared with the reader.
inline constexpr std::size_t kIconHeaderSize = 6;
inline constexpr std::size_t kIconEntrySize = 16;
inline constexpr std::uint16_t kIconImageType = 1;  // 2 would be a cursor

inline constexpr const char* kIconMimeType = "image/vnd.microsoft.icon";

// One image of an icon file: its width and height in pixels (1–256) and a
// complete PNG file.
struct IconImage {
  int size = 0;
  Bytes png;
};

// The icon file of `images`, in the order given.
Bytes packIconFile(std::span<const IconImage> images);

// Asks `pngOf` for each size in order and packs the answers. Fails with
// "Icon image encoding failed." when a size comes back empty.
Bytes writeIconFile(std::span<const int> sizes, const std::function<Bytes(int size)>& pngOf);

}  // namespace corvelo
