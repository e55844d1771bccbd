/*
 * Looks up a handler by name and turns failures into replies. ArgumentError is caught ahead of its
 * base Failure, or its argumentError flag would be lost.
 */
#include "src/commands/commands.hpp"

#include "src/commands/command_args.hpp"

namespace corvelo {

void CommandTable::add(std::string name, CommandHandler handler) {
  // Adding a name again replaces its handler.
  handlers_[std::move(name)] = std::move(handler);
}

void CommandTable::invoke(const std::string& name, const nlohmann::json& args, Reply reply) const {
  auto found = handlers_.find(name);
  if (found == handlers_.end()) {
    reply(CommandFailure{"command " + name + " not found"});
    return;
  }
  try {
    found->second(args, reply);
  } catch (const ArgumentError& error) {
    reply(CommandFailure{error.what(), true});
  } catch (const Failure& error) {
    reply(CommandFailure{error.what()});
  }
}

void replyWith(const Reply& reply, const std::function<CommandResult()>& body) {
  CommandResult result;
  try {
    result = body();
  } catch (const ArgumentError& error) {
    result = CommandFailure{error.what(), true};
  } catch (const Failure& error) {
    result = CommandFailure{error.what()};
  } catch (const std::exception& error) {
    result = CommandFailure{error.what()};
  }
  // Replying outside the try keeps an exception from the reply itself from causing a second
  // answer.
  reply(std::move(result));
}

}  // namespace corvelo
