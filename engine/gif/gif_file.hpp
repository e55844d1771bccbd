#pragma once
// The structure of a GIF87a or GIF89a file: the logical screen, the colour
// tables and, for every image, where it sits, how it is shown and where its
// LZW data lies. Nothing is decoded here.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace corvelo {

// A colour table inside the file: `size` entries of R, G, B from `offset`.
struct GifColourTable {
  std::size_t offset = 0;
  int size = 0;  // 0 when there is none
  bool present() const { return size > 0; }
};

struct GifFrameRecord {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool interlaced = false;
  int delay = 0;      // hundredths of a second
  int disposal = 0;   // as stored, 0 to 7
  int transparentIndex = -1;  // −1 when none
  GifColourTable localTable;
  int minCodeSize = 0;
  // The sub-blocks of the LZW data: from the first length byte to the end of
  // the terminator (or of the file, when the file stops inside them).
  std::size_t dataOffset = 0;
  std::size_t dataEnd = 0;
};

struct GifFile {
  int width = 0;
  int height = 0;
  GifColourTable globalTable;
  int backgroundIndex = 0;
  std::vector<GifFrameRecord> frames;
};

// Parses the blocks up to the trailer. Fails with "This file is not a GIF
// image." without a GIF header, and with "This GIF file is damaged." for
// blocks it cannot read; with "GIF inputs support up to 4 megapixels and 600
// frames." for a screen of 0 or more than 4,000,000 pixels and for more than
// 600 frames, which is noticed before any further frame is recorded. A file
// that ends without its trailer keeps the frames it has; one that ends
// inside an image's data keeps that image with the data there is.
GifFile parseGifFile(std::span<const std::uint8_t> bytes);

}  // namespace corvelo
