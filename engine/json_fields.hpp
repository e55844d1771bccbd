#pragma once
// Optional fields written into JSON records: an absent value is left out,
// never written as null.
#include <optional>

#include <nlohmann/json.hpp>

namespace corvelo {

template <class T>
void putIfPresent(nlohmann::json& json, const char* name, const std::optional<T>& value) {
  if (value) json[name] = *value;
}

}  // namespace corvelo
