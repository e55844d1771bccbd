#pragma once
// The named commands the interface calls: a table from name to handler. A
// handler answers through its Reply once, at once or later from any thread.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "src/channel/http_message.hpp"

namespace corvelo {

struct CommandFailure {
  std::string text;
  bool argumentError = false;
  // The channel's answer status when neither 400 nor 422 fits (0: those).
  int status = 0;
};

using CommandResult = std::variant<nlohmann::json, std::shared_ptr<const Bytes>, CommandFailure>;
using Reply = std::function<void(CommandResult)>;
using CommandHandler = std::function<void(const nlohmann::json& args, Reply reply)>;

class CommandTable {
 public:
  void add(std::string name, CommandHandler handler);
  // Runs the command; an unknown name, an argument error or any Failure thrown
  // by a handler before it replies comes back through `reply`.
  void invoke(const std::string& name, const nlohmann::json& args, Reply reply) const;
  bool contains(const std::string& name) const { return handlers_.contains(name); }

 private:
  std::map<std::string, CommandHandler> handlers_;
};

// Runs `body` and turns a thrown Failure into a failed reply; `body` answers
// through the reply it is given.
void replyWith(const Reply& reply, const std::function<CommandResult()>& body);

}  // namespace corvelo
