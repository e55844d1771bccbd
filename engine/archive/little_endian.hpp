#pragma once
// Appending little-endian integers to a byte buffer, as the ZIP and ICO
// containers store every number.
#include <cstdint>

#include "engine/bytes.hpp"

namespace corvelo {

inline void appendU16(Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void appendU32(Bytes& out, std::uint32_t value) {
  appendU16(out, static_cast<std::uint16_t>(value));
  appendU16(out, static_cast<std::uint16_t>(value >> 16));
}

inline std::uint16_t readU16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

inline std::uint32_t readU32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(readU16(at)) | (static_cast<std::uint32_t>(readU16(at + 2)) << 16);
}

}  // namespace corvelo
