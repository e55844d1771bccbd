/*
 * Makes a random version 4 UUID out of 16 bytes from the kernel, written as 36 characters.
 */
#include "engine/item_id.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "engine/failure.hpp"

namespace corvelo {

std::string newItemId() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  // getrandom may be interrupted by a signal or return fewer bytes than asked, so the loop carries
  // on from `filled`.
  while (filled < bytes.size()) {
    const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throwOsError(errno);
    }
    filled += static_cast<std::size_t>(got);
  }
  // Only the top four bits change: 0xab becomes 0x4b.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
    id += kHex[bytes[i] >> 4];
    id += kHex[bytes[i] & 15];
  }
  return id;
}

}  // namespace corvelo
