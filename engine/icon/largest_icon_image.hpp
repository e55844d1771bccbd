#pragma once
// Reading an icon file back to show its largest picture.
#include <cstdint>
#include <span>

#include "engine/bytes.hpp"

namespace corvelo {

// The PNG of the entry with the largest width (the first among equals).
// Fails with "Invalid ICO directory." for a bad header or a directory that
// does not fit in the file, and with "Invalid ICO payload." when that
// entry's data lies beyond the end of the file.
Bytes largestIconImage(std::span<const std::uint8_t> icon);

}  // namespace corvelo
