/*
 * Appends bytes to a growing buffer, testing the ceiling first, so a refused append leaves the
 * earlier bytes as they were.
 */
#include "engine/gif/gif_output.hpp"

#include <algorithm>

#include "engine/failure.hpp"

namespace corvelo {

void throwGifBufferFull() { throw Failure("GIF exceeds the prototype buffer limit (up to 30 MB)."); }

void GifOutput::append(const std::uint8_t* data, std::size_t count) {
  const std::size_t size = bytes_.size();
  // size never exceeds capacity_, so this subtraction cannot wrap, while size + count could.
  if (count > capacity_ - size) throwGifBufferFull();
  if (size + count > bytes_.capacity()) {
    // Doubling, but never reserving more than the ceiling.
    bytes_.reserve(std::min(capacity_, std::max(size + count, std::max<std::size_t>(4096, bytes_.capacity() * 2))));
  }
  bytes_.insert(bytes_.end(), data, data + count);
}

}  // namespace corvelo
