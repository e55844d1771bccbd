/*
 * Turns the chosen icon sizes into a checked, ascending list that is never empty; outputGeometry
 * relies on its last element being the largest.
 */
#include "engine/settings/icon_sizes.hpp"

#include <algorithm>

#include "engine/failure.hpp"

namespace corvelo {

std::vector<int> iconSizesOf(const OutputSettings& settings) {
  static constexpr int allowed[] = {16, 24, 32, 48, 64, 128, 256};
  const std::vector<double> chosen = settings.iconSizes.value_or(std::vector<double>{16, 32, 48, 256});
  if (chosen.empty()) throw Failure("Choose icon sizes from 16–256 pixels.");
  std::vector<int> sizes;
  for (double size : chosen) {
    // Compares as doubles, so 16.5 matches nothing and is refused, not truncated to 16.
    const auto match = std::find(std::begin(allowed), std::end(allowed), size);
    if (match == std::end(allowed)) throw Failure("Choose icon sizes from 16–256 pixels.");
    sizes.push_back(*match);
  }
  std::sort(sizes.begin(), sizes.end());
  // unique drops only adjacent equals, so the sort must come first.
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  return sizes;
}

}  // namespace corvelo
