/*
 * Reads typed values out of a command's JSON arguments and throws an ArgumentError naming the
 * command and key when one does not fit. The string, object and byte readers share `require` for a
 * missing key, `describe` for what was found and `invalid` for the sentence; the number and
 * boolean readers build their own texts. Values are not converted between kinds, so the text "5"
 * is not a number.
 */
#include "src/commands/command_args.hpp"

namespace corvelo {
namespace {

// How a parser names a JSON value it did not expect.
std::string describe(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "boolean `" + value.dump() + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float: return "floating point `" + value.dump() + "`";
    // The dump of a string brings its own double quotes, so this case adds no backticks.
    case nlohmann::json::value_t::string: return "string " + value.dump();
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "value";
  }
}

// Being noreturn, it lets callers use the value right after their check without a return of their
// own.
[[noreturn]] void invalid(const std::string& command, const char* key, const std::string& problem) {
  throw ArgumentError("invalid args `" + std::string(key) + "` for command `" + command +
                      "`: " + problem);
}

// The reference points into `args`, which must outlive it; requireObject hands the same reference
// on. A key holding null counts as present here, and then fails the caller's type check as "null".
const nlohmann::json& require(const nlohmann::json& args, const std::string& command,
                              const char* key) {
  auto found = args.is_object() ? args.find(key) : args.end();
  // Arguments that are not an object at all are reported as a missing key.
  if (!args.is_object() || found == args.end()) {
    throw ArgumentError("command " + command + " missing required key " + key);
  }
  return *found;
}

}  // namespace

std::string requireString(const nlohmann::json& args, const std::string& command, const char* key) {
  const auto& value = require(args, command, key);
  if (!value.is_string()) invalid(command, key, "invalid type: " + describe(value) + ", expected a string");
  return value.get<std::string>();
}

const nlohmann::json& requireObject(const nlohmann::json& args, const std::string& command,
                                    const char* key) {
  const auto& value = require(args, command, key);
  if (!value.is_object()) invalid(command, key, "invalid type: " + describe(value) + ", expected a map");
  return value;
}

std::vector<std::uint8_t> requireBytes(const nlohmann::json& args, const std::string& command,
                                       const char* key) {
  const auto& value = require(args, command, key);
  if (!value.is_array()) {
    invalid(command, key, "invalid type: " + describe(value) + ", expected a sequence");
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value.size());
  for (const auto& item : value) {
    // Only integers pass, so 1.0 is refused as a floating point value even though it is whole.
    if (item.is_number_unsigned() || item.is_number_integer()) {
      const auto number = item.get<std::int64_t>();
      // The range is tested in 64 bits before narrowing; cast first, 256 would become 0 and pass
      // unseen.
      if (number < 0 || number > 255) {
        invalid(command, key, "invalid value: integer `" + item.dump() + "`, expected u8");
      }
      bytes.push_back(static_cast<std::uint8_t>(number));
    } else {
      invalid(command, key, "invalid type: " + describe(item) + ", expected u8");
    }
  }
  return bytes;
}

// An absent key and an explicit null both mean "not given"; a value of another type is an error
// rather than nothing.
std::optional<bool> optionalBool(const nlohmann::json& args, const std::string& command, const char* key) {
  auto found = args.find(key);
  if (found == args.end() || found->is_null()) return std::nullopt;
  if (!found->is_boolean()) {
    throw ArgumentError("invalid args `" + std::string(key) + "` for command `" + command +
                        "`: invalid type, expected a boolean");
  }
  return found->get<bool>();
}

// The presence test has to come first: indexing constant JSON with a missing key is undefined
// behavior. Integers and fractions are both accepted and come back as a double, so callers that
// need a whole number must check for it, as requireIndex does.
double requireNumber(const nlohmann::json& args, const std::string& command, const char* key) {
  if (!args.contains(key)) throw ArgumentError("command " + command + " missing required key " + key);
  if (!args[key].is_number()) {
    throw ArgumentError("invalid args `" + std::string(key) + "` for command `" + command +
                        "`: invalid type, expected a number");
  }
  return args[key].get<double>();
}

bool requireBool(const nlohmann::json& args, const std::string& command, const char* key) {
  if (!args.contains(key)) throw ArgumentError("command " + command + " missing required key " + key);
  return *optionalBool(args, command, key);
}

}  // namespace corvelo
