/*
 * Computes the output size in doubles, then checks it and converts it to integers. The resize mode
 * decides which side is given and which follows from the source's proportions. Icons leave early,
 * with a square of their largest size. Sides that are entered or copied from the source are never
 * rounded, only refused when they do not fit.
 */
#include "engine/settings/output_geometry.hpp"

#include <algorithm>
#include <cmath>

#include "engine/failure.hpp"
#include "engine/math/round.hpp"
#include "engine/settings/icon_sizes.hpp"

namespace corvelo {
namespace {

// The largest side and area allowed, with the message thrown when either is exceeded.
struct SizeLimits {
  double side;
  double area;
  const char* message;
};

SizeLimits limitsFor(const SourceFacts& item, OutputFormat format) {
  if (isStillImage(item) && (format == OutputFormat::png || format == OutputFormat::jpg)) {
    return {16384, 64'000'000,
            "JPEG and PNG output supports up to 16,384px per side and 64 megapixels. Choose a "
            "smaller output size."};
  }
  return {7680, 24'000'000, "Use valid dimensions up to 7680px and 24 megapixels."};
}

// Also refuses zero, negatives, fractions and NaN.
bool isWholeWithin(double value, double largest) {
  return std::isfinite(value) && value == std::floor(value) && value >= 1 && value <= largest;
}

}  // namespace

double roundedDimension(OutputFormat format, double value) {
  // Halving, rounding and doubling gives an even number: 562.5 becomes 281.25, then 281, then 562.
  // For images 562.5 becomes 563.
  if (isVideoFormat(format)) return std::max(2.0, 2 * roundHalfUp(value / 2));
  return std::max(1.0, roundHalfUp(value));
}

OutputGeometry outputGeometry(const SourceFacts& item, const OutputSettings& settings) {
  if (settings.format == OutputFormat::ico) {
    // The sizes come sorted, so the last is the largest. The resize mode, width and height are not
    // used for icons.
    const int size = iconSizesOf(settings).back();
    return {size, size, settings.iconFit.value_or("contain")};
  }

  const double sourceWidth = item.width;
  const double sourceHeight = item.height;
  // The floor of 1 on the divisor avoids dividing by zero when the source has no width.
  auto heightFollowing = [&](double w) {
    return roundedDimension(settings.format, w * sourceHeight / std::max(1.0, sourceWidth));
  };
  auto widthFollowing = [&](double h) {
    return roundedDimension(settings.format, h * sourceWidth / std::max(1.0, sourceHeight));
  };

  const std::string mode = settings.resizeMode.value_or("width");
  double w = settings.width;
  // Without an entered height, one is derived from the width, so "height" and "both" have a value
  // to start from.
  double h = settings.height ? *settings.height : heightFollowing(w);
  const bool preventUpscale = settings.preventUpscale.value_or(false);

  // "both" matches no branch and keeps the entered sides.
  if (mode == "original") {
    w = sourceWidth;
    h = sourceHeight;
  } else if (mode == "width") {
    if (preventUpscale) w = std::min(w, sourceWidth);
    h = heightFollowing(w);
  } else if (mode == "height") {
    if (preventUpscale) h = std::min(h, sourceHeight);
    w = widthFollowing(h);
  }

  const SizeLimits limits = limitsFor(item, settings.format);
  const bool knownMode = mode == "original" || mode == "width" || mode == "height" || mode == "both";
  // Must run before the casts below, as converting NaN or an out-of-range double to int is
  // undefined.
  if (!knownMode || !isWholeWithin(w, limits.side) || !isWholeWithin(h, limits.side) ||
      w * h > limits.area) {
    throw Failure(limits.message);
  }
  const int width = static_cast<int>(w);
  const int height = static_cast<int>(h);
  // Computed sides are already even, so this catches entered or original ones.
  if (isVideoFormat(settings.format) && (width % 2 != 0 || height % 2 != 0)) {
    throw Failure("Video dimensions must be even numbers.");
  }
  // Checked in every mode, though only "both" uses the value.
  if (settings.fit != "contain" && settings.fit != "cover" && settings.fit != "fill") {
    throw Failure("Choose fit, crop or stretch.");
  }
  return {width, height, mode == "both" ? settings.fit : "contain"};
}

}  // namespace corvelo
