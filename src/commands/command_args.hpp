#pragma once
// Reading a command's named arguments, with the argument-error texts the
// interface shows: "command NAME missing required key KEY" and
// "invalid args `KEY` for command `NAME`: <what was wrong>".
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/failure.hpp"

namespace corvelo {

class ArgumentError : public Failure {
 public:
  using Failure::Failure;
};

std::string requireString(const nlohmann::json& args, const std::string& command, const char* key);
const nlohmann::json& requireObject(const nlohmann::json& args, const std::string& command,
                                    const char* key);
std::optional<bool> optionalBool(const nlohmann::json& args, const std::string& command, const char* key);
double requireNumber(const nlohmann::json& args, const std::string& command, const char* key);
bool requireBool(const nlohmann::json& args, const std::string& command, const char* key);
// A list of byte values 0 to 255.
std::vector<std::uint8_t> requireBytes(const nlohmann::json& args, const std::string& command,
                                       const char* key);

}  // namespace corvelo
