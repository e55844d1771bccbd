/*
 * Turns a short typed request into a settings patch and a summary line. The text is normalised
 * once and then offered to four matchers in turn; one that doesn't recognise it returns nothing
 * and the next is tried. A matcher that recognises the wording but can't use the value throws
 * instead, which ends the search. Crop, zoom and canvas background also read the current settings,
 * so the same words can give different patches.
 */
#include "assistant/gif_commands.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <re2/re2.h>

#include "assistant/request_text.hpp"
#include "engine/color/parse_color.hpp"
#include "engine/failure.hpp"
#include "engine/settings/output_geometry.hpp"

namespace corvelo {
namespace {

constexpr double kZoomStep = 1.25;
constexpr double kMinZoom = 1;
constexpr double kMaxZoom = 4;

std::optional<GifCommand> crop(const std::string& n, const SourceFacts& item, const OutputSettings& settings) {
  static const RE2 pattern(
      R"(^crop(?: (?:it|this|the (?:gif|video)))?(?: (?:to )?(?:a )?(square|\d{1,3}:\d{1,3})(?: aspect ratio)?)?$)");
  std::string ratio;
  if (!RE2::FullMatch(n, pattern, &ratio)) return std::nullopt;
  double r = 1;
  if (!ratio.empty() && ratio != "square") {
    // Both sides have one to three digits, so a zero can get through: "5:0" gives infinity and
    // "0:5" gives 0. The size check below turns both away.
    const std::size_t colon = ratio.find(':');
    r = std::strtod(ratio.substr(0, colon).c_str(), nullptr) / std::strtod(ratio.substr(colon + 1).c_str(), nullptr);
  }
  const OutputGeometry g = outputGeometry(item, settings);
  // The largest box of ratio r inside the output: for 640 × 640 and 16:9, min(640, 1137.8) is 640
  // wide, and 640 / r is 360 high.
  const double cw = std::round(std::min<double>(g.width, g.height * r));
  const double ch = std::round(cw / r);
  // Must come before the casts to int, because "0:5" makes the height 0 / 0, which is not a
  // number.
  if (!std::isfinite(cw) || !std::isfinite(ch) || cw < 2 || ch < 2) {
    throw Failure("Choose a crop ratio that leaves at least 2 pixels on each side.");
  }
  const int w = static_cast<int>(cw);
  const int h = static_cast<int>(ch);
  return GifCommand{{{"resizeMode", "both"}, {"fit", "cover"}, {"width", w}, {"height", h}},
                    "Centered crop \u00b7 " + std::to_string(w) + " \u00d7 " + std::to_string(h)};
}

std::optional<GifCommand> zoom(const std::string& n, const OutputSettings& settings) {
  static const RE2 pattern(
      R"(^zoom(?: (in|out))?(?: (?:on|into))?(?: (?:it|this|the gif))?(?: (?:a bit|slightly)| (?:to )?(\d{2,3})\s*%)?$)");
  std::string direction, percent;
  const double z = settings.gifZoom.value_or(1);
  double next = 0;
  if (n == "unzoom" || n == "reset zoom") {
    next = 1;
  } else if (RE2::FullMatch(n, pattern, &direction, &percent)) {
    // A percentage wins over a direction, so "zoom out to 250%" sets 2.5.
    if (!percent.empty()) {
      next = std::strtod(percent.c_str(), nullptr) / 100;
    } else if (direction == "out") {
      next = std::max(kMinZoom, z / kZoomStep);
    } else {
      // Steps stop at the limit, 3.5 going to 4 and not 4.375, whereas a typed percentage outside
      // the range fails below.
      next = std::min(kMaxZoom, z * kZoomStep);
    }
  } else {
    return std::nullopt;
  }
  if (next < kMinZoom || next > kMaxZoom) throw Failure("Choose a GIF zoom from 100% to 400%.");
  return GifCommand{{{"gifZoom", next}},
                    "Centered zoom \u00b7 " + std::to_string(std::lround(next * 100)) + "%"};
}

std::optional<GifCommand> replaceColor(const std::string& n) {
  static const RE2 pattern(R"(^replace (?:the )?([a-z]+|#[0-9a-f]{3,6}) background with ([a-z]+|#[0-9a-f]{3,6})$)");
  std::string from, to;
  if (!RE2::FullMatch(n, pattern, &from, &to)) return std::nullopt;
  // The pattern admits any lower-case word and three to six hex digits, so parseColor has to judge
  // whether it is a colour.
  nlohmann::json edit{{"mode", "replace"}, {"source", parseColor(from)}, {"replacement", parseColor(to)}};
  return GifCommand{{{"colorEdit", std::move(edit)}}, "GIF color replacement \u00b7 " + from + " to " + to};
}

std::optional<GifCommand> canvasBackground(const std::string& n, const OutputSettings& settings) {
  static const RE2 pattern(
      R"(^(?:change|set|make) (?:the |its )?(?:canvas |output )?background(?: colou?r)?(?: (?:to )?([a-z]+|#[0-9a-f]{3,6}))?$)");
  std::string word;
  if (!RE2::FullMatch(n, pattern, &word)) return std::nullopt;
  if (word.empty()) word = "white";
  // Handled before parseColor, since it is a state and not a colour. The present colour is kept in
  // the patch, or black when no background is set.
  if (word == "transparent") {
    const std::string color = settings.outputBackground ? settings.outputBackground->color : "#000000";
    return GifCommand{{{"outputBackground", {{"color", color}, {"transparent", true}}}},
                      "GIF canvas background \u00b7 transparent"};
  }
  return GifCommand{{{"outputBackground", {{"color", parseColor(word)}, {"transparent", false}}}},
                    "GIF canvas background \u00b7 " + word};
}

}  // namespace

std::optional<GifCommand> gifCommandPatch(std::string_view text, const SourceFacts& item,
                                          const OutputSettings& settings) {
  // The patterns are anchored at both ends and written in lower case, so they depend on this step.
  const std::string n = normalisedRequest(text, ".!?");
  if (auto command = crop(n, item, settings)) return command;
  if (auto command = zoom(n, settings)) return command;
  if (auto command = replaceColor(n)) return command;
  return canvasBackground(n, settings);
}

}  // namespace corvelo
