/*
 * Fills buffers from getrandom and turns the bytes into lower-case hex text, either plain or
 * grouped as a UUID.
 */
#include "src/lib/secure_random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "engine/failure.hpp"

namespace corvelo {

void secureRandomBytes(void* out, std::size_t size) {
  auto* bytes = static_cast<std::uint8_t*>(out);
  std::size_t filled = 0;
  // getrandom may deliver fewer bytes than asked for, so each round continues behind the bytes
  // already filled. An interrupted call is repeated; another error throws, so a normal return
  // means a full buffer.
  while (filled < size) {
    ssize_t got = getrandom(bytes + filled, size - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throwOsError(errno);
    }
    filled += static_cast<std::size_t>(got);
  }
}

namespace {
constexpr char kHex[] = "0123456789abcdef";

void appendHex(std::string& text, std::uint8_t byte) {
  text.push_back(kHex[byte >> 4]);
  text.push_back(kHex[byte & 0x0f]);
}
}  // namespace

std::string newUuidV4() {
  std::uint8_t bytes[16];
  secureRandomBytes(bytes, sizeof bytes);
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
  std::string text;
  text.reserve(36);
  for (int i = 0; i < 16; ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 digits: 32 digits and 4
    // hyphens make the reserved 36.
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    appendHex(text, bytes[i]);
  }
  return text;
}

std::string randomHex(std::size_t byteCount) {
  std::vector<std::uint8_t> bytes(byteCount);
  secureRandomBytes(bytes.data(), bytes.size());
  std::string text;
  text.reserve(byteCount * 2);
  for (auto byte : bytes) appendHex(text, byte);
  return text;
}

}  // namespace corvelo
