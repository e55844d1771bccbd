/*
 * Walks over ID3v2 tags stacked at the start of the data by their declared sizes, without looking
 * into a tag's body.
 */
#include "engine/probe/id3v2_tag.hpp"

#include "engine/probe/big_endian.hpp"

namespace corvelo {

std::size_t skipId3v2Tags(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kHeaderSize = 10;
  constexpr std::uint8_t kFooterFlag = 0x10;
  std::size_t position = 0;
  while (position + kHeaderSize <= bytes.size() && hasCodeAt(bytes, position, "ID3")) {
    const auto header = bytes.subspan(position, kHeaderSize);
    // Version bytes are never 0xFF and the size is four 7-bit groups.
    if (header[3] == 0xFF || header[4] == 0xFF) break;
    if ((header[6] | header[7] | header[8] | header[9]) & 0x80) break;
    // Size bytes 00 00 02 01 give (2 << 7) | 1 = 257, so the next tag is looked for at 267, or at
    // 277 with a footer.
    const std::size_t size = (std::size_t{header[6]} << 21) | (std::size_t{header[7]} << 14) |
                             (std::size_t{header[8]} << 7) | header[9];
    position += kHeaderSize + size + ((header[5] & kFooterFlag) ? kHeaderSize : 0);
  }
  return position;
}

}  // namespace corvelo
