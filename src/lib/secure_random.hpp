#pragma once
// Random values from the system's secure source (getrandom), for tokens,
// the channel secret and page nonces.
#include <cstddef>
#include <string>

namespace corvelo {

void secureRandomBytes(void* out, std::size_t size);

// A random UUID version 4 in lower-case hyphenated form (36 characters).
std::string newUuidV4();

// `byteCount` random bytes as lower-case hexadecimal text.
std::string randomHex(std::size_t byteCount);

}  // namespace corvelo
