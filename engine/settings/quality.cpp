/*
 * Checks a stored quality and turns it into the image encoders' factor; the conversion runs the
 * check first, so a refused quality never yields a factor.
 */
#include "engine/settings/quality.hpp"

#include <cmath>

#include "engine/failure.hpp"

namespace corvelo {

double checkedQuality(const OutputSettings& settings) {
  const double quality = settings.quality;
  // NaN passes both comparisons, so isfinite has to stop it.
  if (!std::isfinite(quality) || quality < 1 || quality > 100) {
    throw Failure("Quality must be between 1 and 100.");
  }
  return quality;
}

double imageEncoderQuality(const OutputSettings& settings) {
  const double quality = checkedQuality(settings);
  if (settings.format == OutputFormat::webp || settings.format == OutputFormat::avif) {
    return quality / 100;
  }
  return 0.2 + 0.008 * quality;
}

}  // namespace corvelo
