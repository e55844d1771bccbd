#pragma once
// The pixel sizes packed into an ICO output.
#include <vector>

#include "engine/settings/output_settings.hpp"

namespace corvelo {

// The chosen sizes (16, 32, 48 and 256 when none were chosen), without
// duplicates, smallest first. Fails with "Choose icon sizes from 16–256
// pixels." when the list is empty or holds a size outside 16, 24, 32, 48,
// 64, 128, 256.
std::vector<int> iconSizesOf(const OutputSettings& settings);

}  // namespace corvelo
