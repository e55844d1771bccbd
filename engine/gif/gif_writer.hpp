#pragma once
// A GIF89a file written frame by frame into memory: one global colour table,
// an optional NETSCAPE2.0 loop block, and full-screen frames, each with its
// graphic control extension.
#include <cstdint>
#include <optional>
#include <span>

#include "engine/bytes.hpp"
#include "engine/gif/gif_lzw_encoder.hpp"
#include "engine/gif/gif_output.hpp"

namespace corvelo {

struct GifFrameOptions {
  int delay = 0;     // hundredths of a second
  int disposal = 0;  // 0 none, 1 keep, 2 restore to background, 3 restore previous
  std::optional<int> transparentIndex;
};

class GifWriter {
 public:
  // Writes the header, the logical screen, the palette (0xRRGGBB entries, a
  // power of two from 2 to 256) and, with a loop count (0 = forever), the
  // loop block. Nothing is ever written beyond `capacity` bytes; an append
  // that would fails with the buffer-limit sentence.
  GifWriter(int width, int height, std::span<const std::uint32_t> palette, std::optional<int> loopCount,
            std::size_t capacity);

  // A frame covering the whole screen: width × height palette indices.
  void addFrame(std::span<const std::uint8_t> indices, const GifFrameOptions& options);

  std::size_t size() const { return out_.size(); }
  std::size_t capacity() const { return out_.capacity(); }

  // The trailer; answers exactly the bytes written.
  Bytes finish();

 private:
  int width_;
  int height_;
  int minCodeSize_;
  GifOutput out_;
  GifLzwEncoder lzw_;
};

}  // namespace corvelo
