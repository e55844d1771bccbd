/*
 * Decodes GIF LZW data into colour indices. CodeReader joins the sub-blocks into one bit stream,
 * and decodeGifLzw turns each code into a string through CodeTable, which it extends by one entry
 * per code until full. Reader and decoder must agree on the code width at every step, so the width
 * changes right after the table grows.
 */
#include "engine/gif/gif_lzw_decoder.hpp"

#include <algorithm>
#include <array>

namespace corvelo {
namespace {

constexpr int kMaxCodes = 4096;

// Reads codes least significant bit first across sub-block boundaries.
class CodeReader {
 public:
  explicit CodeReader(std::span<const std::uint8_t> blocks) : blocks_(blocks) {}

  // The next code of `width` bits, or −1 when the data has ended.
  int read(int width) {
    while (count_ < width) {
      if (left_ == 0) {
        if (pos_ >= blocks_.size()) return -1;
        left_ = blocks_[pos_++];
        if (left_ == 0) {
          pos_ = blocks_.size();  // the terminator
          return -1;
        }
      }
      if (pos_ >= blocks_.size()) return -1;
      // Fewer than 12 bits are held before a byte is added, so at most 19 are in use and 32
      // suffice.
      bits_ |= static_cast<std::uint32_t>(blocks_[pos_++]) << count_;
      count_ += 8;
      --left_;
    }
    const int code = static_cast<int>(bits_ & ((1u << width) - 1));
    bits_ >>= width;
    count_ -= width;
    return code;
  }

 private:
  std::span<const std::uint8_t> blocks_;
  std::size_t pos_ = 0;
  std::size_t left_ = 0;  // bytes left in the current sub-block
  std::uint32_t bits_ = 0;
  int count_ = 0;
};

// Each string is stored as its last index (suffix) and the code of the rest (prefix). Keeping the
// length lets it be written backwards in place, and keeping the first index saves walking the
// chain when a new entry needs it.
struct CodeTable {
  std::array<std::uint16_t, kMaxCodes> prefix;
  std::array<std::uint16_t, kMaxCodes> length;
  std::array<std::uint8_t, kMaxCodes> suffix;
  std::array<std::uint8_t, kMaxCodes> first;
};

}  // namespace

std::size_t decodeGifLzw(std::span<const std::uint8_t> blocks, int minCodeSize, std::span<std::uint8_t> indices) {
  if (minCodeSize < 1 || minCodeSize > 8 || indices.empty()) return 0;
  // Left uninitialised: codes at or beyond `next` are refused before any lookup, and the clear and
  // end codes are handled before the table is touched.
  CodeTable table;
  const int clear = 1 << minCodeSize;
  const int end = clear + 1;
  for (int code = 0; code < clear; ++code) {
    table.prefix[static_cast<std::size_t>(code)] = 0;
    table.length[static_cast<std::size_t>(code)] = 1;
    table.suffix[static_cast<std::size_t>(code)] = static_cast<std::uint8_t>(code);
    table.first[static_cast<std::size_t>(code)] = static_cast<std::uint8_t>(code);
  }

  const std::size_t total = indices.size();
  std::size_t written = 0;

  CodeReader reader(blocks);
  int width = minCodeSize + 1;
  int next = clear + 2;
  int previous = -1;
  while (written < total) {
    const int code = reader.read(width);
    if (code < 0 || code == end) break;
    if (code == clear) {
      width = minCodeSize + 1;
      next = clear + 2;
      previous = -1;
      continue;
    }
    int shown = code;
    if (previous < 0) {
      if (code > clear) break;  // a stream must restart with a plain index
    } else if (code < next) {
      // A full table is no error; decoding goes on with the existing 4096 codes until a clear code
      // arrives.
      if (next < kMaxCodes) {
        const auto entry = static_cast<std::size_t>(next++);
        table.prefix[entry] = static_cast<std::uint16_t>(previous);
        table.length[entry] = static_cast<std::uint16_t>(table.length[static_cast<std::size_t>(previous)] + 1);
        table.suffix[entry] = table.first[static_cast<std::size_t>(code)];
        table.first[entry] = table.first[static_cast<std::size_t>(previous)];
      }
    } else if (code == next && next < kMaxCodes) {
      // The string just being defined: the previous one and its own first index.
      const auto entry = static_cast<std::size_t>(next++);
      table.prefix[entry] = static_cast<std::uint16_t>(previous);
      table.length[entry] = static_cast<std::uint16_t>(table.length[static_cast<std::size_t>(previous)] + 1);
      table.suffix[entry] = table.first[static_cast<std::size_t>(previous)];
      table.first[entry] = table.first[static_cast<std::size_t>(previous)];
    } else {
      break;
    }
    // With minCodeSize 2, filling entry 7 makes `next` 8 and the width goes from 3 to 4. The test
    // also matters after a first code, which adds no entry: with minCodeSize 1, `next` starts at
    // 4, so the width goes from 2 to 3 at once.
    if (next == (1 << width) && width < 12) ++width;

    // The string of `shown`, written back to front; what would fall past
    // the end of the frame is dropped.
    const std::size_t length = table.length[static_cast<std::size_t>(shown)];
    std::size_t at = written + length;
    int walk = shown;
    // With 8 of 10 indices written and a string of 5, `at` starts at 13; three steps drop the
    // string's tail and its first two indices fill 8 and 9.
    while (at > total) {
      walk = table.prefix[static_cast<std::size_t>(walk)];
      --at;
    }
    const std::size_t stop = written;
    while (at > stop) {
      indices[--at] = table.suffix[static_cast<std::size_t>(walk)];
      walk = table.prefix[static_cast<std::size_t>(walk)];
    }
    written = std::min(total, written + length);
    previous = code;
  }
  // Less than the frame's size when the data stops early or holds an invalid code; the remaining
  // indices are left untouched.
  return written;
}

}  // namespace corvelo
