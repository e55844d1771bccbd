/*
 * Turns palette indices into GIF's LZW code stream. The encoder extends the current string while
 * its table knows it, then hands the string's code to the packer and stores the string plus the
 * next index as a new entry. The packer gathers code bits into bytes and bytes into sub-blocks for
 * the output. The table lives in the encoder and is changed by each call, so one encoder must not
 * serve two threads at once.
 */
#include "engine/gif/gif_lzw_encoder.hpp"

#include <array>
#include <stdexcept>

namespace corvelo {
namespace {

constexpr int kEncoderCodeLimit = 4096;

// Packs codes into bytes and bytes into sub-blocks.
class CodePacker {
 public:
  explicit CodePacker(GifOutput& out) : out_(out) {}

  void write(unsigned code, int width) {
    bits_ |= static_cast<std::uint64_t>(code) << count_;
    count_ += width;
    while (count_ >= 8) {
      block_[length_++] = static_cast<std::uint8_t>(bits_);
      bits_ >>= 8;
      count_ -= 8;
      // length_ counts the length byte too, so a block flushed here carries 254 data bytes.
      if (length_ == 255) flushBlock();
    }
  }

  // The last partial byte, the last sub-block and the terminator.
  void finish() {
    if (count_ > 0) {
      block_[length_++] = static_cast<std::uint8_t>(bits_);
      bits_ = 0;
      count_ = 0;
    }
    if (length_ > 0) flushBlock();
    out_.put(0);
  }

 private:
  void flushBlock() {
    block_[0] = static_cast<std::uint8_t>(length_ - 1);
    out_.append(block_.data(), length_);
    length_ = 1;
  }

  GifOutput& out_;
  std::uint64_t bits_ = 0;
  int count_ = 0;
  // Byte 0 is the block's length, written when the block is flushed.
  std::array<std::uint8_t, 256> block_{};
  std::size_t length_ = 1;
};

}  // namespace

GifLzwEncoder::GifLzwEncoder() : slots_(std::size_t{1} << kTableBits, 0) {}

void GifLzwEncoder::encode(std::span<const std::uint8_t> indices, int minCodeSize, GifOutput& out) {
  if (minCodeSize < 2 || minCodeSize > 8) throw std::invalid_argument("LZW min code size must be 2 to 8");
  out.put(static_cast<std::uint8_t>(minCodeSize));
  CodePacker packer(out);
  const unsigned clear = 1u << minCodeSize;
  const unsigned end = clear + 1;
  const unsigned limit = clear;  // every index must be below the clear code
  const std::uint64_t mask = slots_.size() - 1;

  unsigned next = clear + 2;
  int width = minCodeSize + 1;
  auto freshTable = [&] {
    next = clear + 2;
    width = minCodeSize + 1;
    // Makes the stored entries stale; the first call takes it to 1, so zero-filled slots read as
    // empty.
    ++generation_;
  };
  freshTable();
  packer.write(clear, width);
  if (indices.empty()) {
    packer.write(end, width);
    packer.finish();
    return;
  }

  unsigned prefix = indices[0];
  if (prefix >= limit) throw std::invalid_argument("palette index out of range");
  for (std::size_t i = 1; i < indices.size(); ++i) {
    const unsigned symbol = indices[i];
    if (symbol >= limit) throw std::invalid_argument("palette index out of range");
    const std::uint32_t key = prefix << 8 | symbol;
    const std::uint64_t stamp = static_cast<std::uint64_t>(generation_) << 32;
    std::uint64_t slot = static_cast<std::uint32_t>(key * 2654435761u) >> (32 - kTableBits);
    bool found = false;
    // A table takes at most 4090 entries before its reset, in 8192 slots, so probing always meets
    // a free one.
    while (true) {
      const std::uint64_t entry = slots_[slot];
      if ((entry & ~0xFFFFFFFFull) != stamp) break;  // empty in this table
      if ((entry & 0xFFFFF) == key) {
        prefix = static_cast<unsigned>(entry >> 20 & 0xFFF);
        found = true;
        break;
      }
      slot = (slot + 1) & mask;
    }
    if (found) continue;

    packer.write(prefix, width);
    // Generation in bits 32–63, code in 20–31, key (12-bit prefix, 8-bit symbol) in 0–19.
    slots_[slot] = stamp | static_cast<std::uint64_t>(next) << 20 | key;
    // The decoder stores this entry one code later, so widening waits until next equals 1 <<
    // width: at 3 bits, storing code 8 makes the following code 4 bits wide.
    if (next == (1u << width) && width < 12) ++width;
    if (++next == kEncoderCodeLimit) {
      packer.write(clear, width);
      freshTable();
    }
    prefix = symbol;
  }
  packer.write(prefix, width);
  // The decoder adds an entry on reading that last code and may widen then.
  if (next == (1u << width) && width < 12) ++width;
  packer.write(end, width);
  packer.finish();
}

}  // namespace corvelo
