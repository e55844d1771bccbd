/*
 * Checks the choices first and the sizes after them, throwing at the first bad value. The resize
 * mode decides which sizes matter: a bad width is ignored in height mode, and a height that is not
 * set is not checked.
 */
#include "src/cli/cli_set_values.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "engine/failure.hpp"

namespace corvelo {
namespace {

void checkChoice(const std::string& value, const char* field, std::initializer_list<const char*> allowed,
                 const char* allowedText) {
  if (std::any_of(allowed.begin(), allowed.end(), [&](const char* one) { return value == one; })) return;
  throw Failure("\"" + value + "\" is not a value of " + field + "; choose " + allowedText + ".");
}

// Comparing with the floor refuses fractions: 1280.5 against 1280. The "%.15g" then prints it as
// 1280.5, without trailing zeros.
void checkPixels(double value, const char* field) {
  if (std::isfinite(value) && value >= 1 && value == std::floor(value)) return;
  char number[32];
  std::snprintf(number, sizeof number, "%.15g", value);
  throw Failure(std::string(field) + " " + number + " is not a size in pixels; give a whole number of at least 1, such as " +
                field + "=1280.");
}

}  // namespace

void checkTypedSettings(const OutputSettings& settings) {
  // An unset mode counts as width, so the width is checked then.
  const std::string mode = settings.resizeMode.value_or("width");
  checkChoice(mode, "resizeMode", {"original", "width", "height", "both"}, "original, width, height or both");
  checkChoice(settings.fit, "fit", {"contain", "cover", "fill"}, "contain, cover or fill");
  if (settings.format == OutputFormat::ico) return;  // an icon has its own sizes
  if (mode == "width" || mode == "both") checkPixels(settings.width, "width");
  if (settings.height && (mode == "height" || mode == "both")) checkPixels(*settings.height, "height");
}

}  // namespace corvelo
