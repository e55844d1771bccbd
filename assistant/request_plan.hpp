#pragma once
// What the built-in rules make of a request.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvelo {

enum class PlanKind { settings, meme, enhance, cutout, premium, unknown };

struct RequestPlan {
  PlanKind kind = PlanKind::unknown;
  // "settings": the export settings change (any of format, resizeMode, width)
  // and the byte limit per image, when one was asked for.
  nlohmann::json patch = nlohmann::json::object();
  std::optional<double> target;
  // "meme": one to four captions.
  std::vector<std::string> captions;
};

const char* planKindName(PlanKind kind);

}  // namespace corvelo
