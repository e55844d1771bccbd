#pragma once
// The bytes of a GIF being written, with a hard ceiling: nothing is ever
// written beyond the capacity. The buffer grows as needed, never past it.
#include <cstddef>
#include <cstdint>

#include "engine/bytes.hpp"

namespace corvelo {

class GifOutput {
 public:
  explicit GifOutput(std::size_t capacity) : capacity_(capacity) {}

  // Fails with "GIF exceeds the prototype buffer limit (up to 30 MB)." when
  // the bytes would not fit.
  void append(const std::uint8_t* data, std::size_t count);
  void put(std::uint8_t byte) { append(&byte, 1); }
  void put16(unsigned value) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8 & 0xFF)};
    append(bytes, 2);
  }

  std::size_t size() const { return bytes_.size(); }
  std::size_t capacity() const { return capacity_; }
  Bytes take() { return std::move(bytes_); }

 private:
  std::size_t capacity_;
  Bytes bytes_;
};

[[noreturn]] void throwGifBufferFull();

}  // namespace corvelo
