#pragma once
// Turns one 8-bit picture plane by a quarter, half or three quarters of a
// turn clockwise.
#include <cstdint>

namespace corvelo {

// For 90 and 270 the destination is `sourceHeight` wide and `sourceWidth`
// high; for 180 it has the source's size.
void rotatePlane(const std::uint8_t* source, int sourceStride, int sourceWidth, int sourceHeight,
                 std::uint8_t* destination, int destinationStride, int clockwiseDegrees);

}  // namespace corvelo
