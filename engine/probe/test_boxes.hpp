#pragma once
// Building ISO base media boxes by hand for tests.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "engine/bytes.hpp"

namespace corvelo::test {

inline void appendBe32(Bytes& bytes, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes joined;
  for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

// A box with a 32-bit size, or with `sizeField` written in place of the true size.
inline Bytes box(const std::string& type, const Bytes& content, std::int64_t sizeField = -1) {
  Bytes bytes;
  appendBe32(bytes, sizeField >= 0 ? static_cast<std::uint32_t>(sizeField) : static_cast<std::uint32_t>(8 + content.size()));
  bytes.insert(bytes.end(), type.begin(), type.end());
  bytes.insert(bytes.end(), content.begin(), content.end());
  return bytes;
}

// A box with size 1 and a 64-bit size after the type.
inline Bytes largeBox(const std::string& type, const Bytes& content, std::uint64_t size = 0) {
  Bytes bytes;
  appendBe32(bytes, 1);
  bytes.insert(bytes.end(), type.begin(), type.end());
  const std::uint64_t total = size ? size : 16 + content.size();
  appendBe32(bytes, static_cast<std::uint32_t>(total >> 32));
  appendBe32(bytes, static_cast<std::uint32_t>(total));
  bytes.insert(bytes.end(), content.begin(), content.end());
  return bytes;
}

// A track header of version 0 (84 content bytes) or 1 (96), or cut to `length`.
inline Bytes tkhd(int version, std::uint8_t flags, std::uint32_t trackId, std::uint16_t group, std::size_t length = 0) {
  Bytes content(version == 1 ? 96 : 84, 0);
  content[0] = static_cast<std::uint8_t>(version);
  content[3] = flags;
  if (version == 1) {
    // Times and duration where a version 0 reader would look for the ID and group.
    std::fill(content.begin() + 4, content.begin() + 20, 0x11);
    std::fill(content.begin() + 28, content.begin() + 36, 0x22);
  }
  const std::size_t idAt = version == 1 ? 20 : 12;
  const std::size_t groupAt = version == 1 ? 46 : 34;
  for (int i = 0; i < 4; ++i) content[idAt + i] = static_cast<std::uint8_t>(trackId >> (24 - 8 * i));
  content[groupAt] = static_cast<std::uint8_t>(group >> 8);
  content[groupAt + 1] = static_cast<std::uint8_t>(group);
  if (length) content.resize(length);
  return box("tkhd", content);
}

}  // namespace corvelo::test
