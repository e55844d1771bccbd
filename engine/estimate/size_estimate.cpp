/*
 * Fills in the section count of the method sentence and turns estimates into JSON.
 */
#include "engine/estimate/size_estimate.hpp"

#include <nlohmann/json.hpp>

namespace corvelo {

std::string measuredSectionsMethod(int sections) {
  std::string method = kMeasuredSectionsMethod;
  const std::string placeholder = "{n}";
  // The sentence must contain the placeholder: when find comes back with npos, replace throws
  // std::out_of_range.
  method.replace(method.find(placeholder), placeholder.size(), std::to_string(sections));
  // One section is one section.
  if (sections == 1) method.replace(method.find("sections"), 8, "section");
  return method;
}

SizeEstimate singleEstimate(double bytes, std::string method) { return {bytes, bytes, std::move(method)}; }

void to_json(nlohmann::json& json, const SizeEstimate& estimate) {
  json = {{"low", estimate.low}, {"high", estimate.high}, {"method", estimate.method}};
}

}  // namespace corvelo
