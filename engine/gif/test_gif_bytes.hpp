/*
 * Chained calls append blocks to one growing byte buffer: the constructor writes the header,
 * screen and global table, each frame adds its blocks and image data, and finishing adds the
 * trailer. Blocks appear in the file in call order, so the finishing call comes last. Colour
 * tables are padded to a power of two, and interlaced frames are reordered on the way in.
 */
#pragma once
// GIF files built byte by byte for the reader's tests. The image data is
// written without any compression (every index its own code, a clear code
// before the code width would grow), which any decoder must read and which
// shares nothing with our encoder.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/bytes.hpp"

namespace corvelo::test {

struct TestGifFrame {
  int left = 0;
  int top = 0;
  int width = 1;
  int height = 1;
  // Needs width × height entries when interlaced, since whole rows are copied out of it.
  std::vector<std::uint8_t> indices;  // rows top to bottom as shown
  int delay = 10;
  int disposal = 0;
  int transparent = -1;
  std::vector<std::uint32_t> localTable;  // 0xRRGGBB, a power of two entries, or none
  bool interlaced = false;
  bool control = true;  // write a graphic control extension
};

class TestGifBuilder {
 public:
  Bytes bytes;

  TestGifBuilder(int width, int height, const std::vector<std::uint32_t>& globalTable, int background = 0) {
    append({'G', 'I', 'F', '8', '9', 'a'});
    put16(width);
    put16(height);
    // The low bits hold the table's bit count less one, so 4 colours give 0x80 | 1 = 0x81. An
    // empty table gives 0, and no table bytes follow.
    bytes.push_back(static_cast<std::uint8_t>(globalTable.empty() ? 0 : 0x80 | (tableBits(globalTable) - 1)));
    bytes.push_back(static_cast<std::uint8_t>(background));
    bytes.push_back(0);
    putTable(globalTable);
  }

  TestGifBuilder& frame(const TestGifFrame& f) {
    if (f.control) {
      append({0x21, 0xF9, 0x04});
      bytes.push_back(static_cast<std::uint8_t>(f.disposal << 2 | (f.transparent >= 0 ? 1 : 0)));
      put16(f.delay);
      bytes.push_back(static_cast<std::uint8_t>(f.transparent >= 0 ? f.transparent : 0));
      bytes.push_back(0);
    }
    bytes.push_back(0x2C);
    put16(f.left);
    put16(f.top);
    put16(f.width);
    put16(f.height);
    bytes.push_back(static_cast<std::uint8_t>((f.localTable.empty() ? 0 : 0x80 | (tableBits(f.localTable) - 1)) |
                                              (f.interlaced ? 0x40 : 0)));
    putTable(f.localTable);
    imageData(storedOrder(f), 8);
    return *this;
  }

  TestGifBuilder& comment() {
    append({0x21, 0xFE, 3, 'h', 'i', '!', 0});
    return *this;
  }

  // Appends a trailer at each call and returns a copy, so call it once, after the last block.
  Bytes finish() {
    bytes.push_back(0x3B);
    return bytes;
  }

  // Uncompressed LZW data at a min code size.
  void imageData(const std::vector<std::uint8_t>& indices, int minCodeSize) {
    bytes.push_back(static_cast<std::uint8_t>(minCodeSize));
    const unsigned clear = 1u << minCodeSize;
    const int width = minCodeSize + 1;
    std::vector<std::uint8_t> packed;
    std::uint32_t bits = 0;
    int count = 0;
    // Packs codes from the lowest bit up. At 9 bits, clear (256) emits 0x00 and leaves a 1 bit;
    // index 5 then makes 1 | 5 << 1 = 11 and emits 0x0B, with 2 bits left.
    auto write = [&](unsigned code) {
      bits |= code << count;
      count += width;
      while (count >= 8) {
        packed.push_back(static_cast<std::uint8_t>(bits));
        bits >>= 8;
        count -= 8;
      }
    };
    unsigned sinceClear = 0;
    write(clear);
    for (const std::uint8_t index : indices) {
      // A decoder adds an entry for each code after the first since a clear. At size 8, 254
      // indices fill entries 258 to 510, so the next one, 511, still fits in 9 bits.
      if (sinceClear == clear - 2) {
        write(clear);
        sinceClear = 0;
      }
      write(index);
      ++sinceClear;
    }
    write(clear + 1);
    if (count > 0) packed.push_back(static_cast<std::uint8_t>(bits));
    // A sub-block's length is one byte, so 600 bytes are split into 255, 255 and 90.
    for (std::size_t at = 0; at < packed.size(); at += 255) {
      const std::size_t length = std::min<std::size_t>(255, packed.size() - at);
      bytes.push_back(static_cast<std::uint8_t>(length));
      bytes.insert(bytes.end(), packed.begin() + static_cast<std::ptrdiff_t>(at),
                   packed.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
    bytes.push_back(0);
  }

  void append(std::initializer_list<std::uint8_t> values) { bytes.insert(bytes.end(), values); }
  void put16(int value) {
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8 & 0xFF));
  }

 private:
  // The smallest count of at least 1 whose power of two holds the table: 3 colours need 2 bits,
  // hence 4 slots, the last filled with black.
  static int tableBits(const std::vector<std::uint32_t>& table) {
    int bits = 1;
    while ((1u << bits) < table.size()) ++bits;
    return bits;
  }

  void putTable(const std::vector<std::uint32_t>& table) {
    if (table.empty()) return;
    const std::size_t size = std::size_t{1} << tableBits(table);
    for (std::size_t i = 0; i < size; ++i) {
      const std::uint32_t colour = i < table.size() ? table[i] : 0;
      append({static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
              static_cast<std::uint8_t>(colour)});
    }
  }

  static std::vector<std::uint8_t> storedOrder(const TestGifFrame& f) {
    if (!f.interlaced) return f.indices;
    std::vector<std::uint8_t> stored;
    const int starts[] = {0, 4, 2, 1};
    const int steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      // For 5 rows the passes store 0, then 4, then 2, then 1 and 3.
      for (int y = starts[pass]; y < f.height; y += steps[pass]) {
        stored.insert(stored.end(), f.indices.begin() + y * f.width, f.indices.begin() + (y + 1) * f.width);
      }
    }
    return stored;
  }
};

}  // namespace corvelo::test
