/*
 * Registers the assistant composer's intents in two steps. Each handler first reads and checks its
 * arguments, then returns a closure that does the work on the session's composer. Bad arguments
 * therefore throw before there is anything to run. The closures hold the session by reference, so
 * it must outlive them, and hold the argument values as copies.
 */
#include "src/commands/composer_commands.hpp"

#include <cmath>

#include "src/commands/command_args.hpp"
#include "workspace/workspace_session.hpp"

namespace corvelo {
namespace {

std::size_t requireIndex(const nlohmann::json& args, const std::string& command, const char* key) {
  const double value = requireNumber(args, command, key);
  // Written as !(value >= 0) so that NaN is refused too. The limits come before the cast, which is
  // undefined for a double that does not fit: 2.5 and -1 fail, 1000000 passes and 1000001 does
  // not.
  if (!(value >= 0) || value != std::floor(value) || value > 1e6) {
    throw ArgumentError("invalid args `" + std::string(key) + "` for command `" + command +
                        "`: expected a whole number from 0");
  }
  return static_cast<std::size_t>(value);
}

}  // namespace

void addComposerCommands(const IntentRegistrar& intent, WorkspaceSession& session) {
  // A plain action of the panel, without arguments.
  auto action = [&intent, &session](const char* name, void (AssistantComposer::*act)()) {
    // `act` is copied because it is a parameter of the helper, gone by the time the intent is
    // called.
    intent(name, [&session, act](const nlohmann::json&) -> std::function<void()> {
      return [&session, act] { (session.composer().*act)(); };
    });
  };
  intent("composerType", [&session](const nlohmann::json& args) -> std::function<void()> {
    std::string text = requireString(args, "composerType", "text");
    return [&session, text] { session.composer().type(text); };
  });
  // Runs the field's text; with `text`, puts it in the field first.
  intent("composerRun", [&session](const nlohmann::json& args) -> std::function<void()> {
    std::optional<std::string> text;
    // A missing or null text stays empty and leaves the field's own text to run, while "" is
    // passed on as a given, empty text.
    if (args.contains("text") && !args["text"].is_null()) text = requireString(args, "composerRun", "text");
    return [&session, text] { session.composer().run(text); };
  });
  intent("composerEditEntry", [&session](const nlohmann::json& args) -> std::function<void()> {
    const std::size_t index = requireIndex(args, "composerEditEntry", "index");
    return [&session, index] { session.composer().editEntry(index); };
  });
  intent("composerSetCollapsed", [&session](const nlohmann::json& args) -> std::function<void()> {
    const bool collapsed = requireBool(args, "composerSetCollapsed", "collapsed");
    return [&session, collapsed] { session.composer().setCollapsed(collapsed); };
  });
  intent("composerShowPreview", [&session](const nlohmann::json& args) -> std::function<void()> {
    const std::size_t index = requireIndex(args, "composerShowPreview", "index");
    return [&session, index] { session.composer().showPreview(index); };
  });
  // These go through the helper, which fits only composer methods that take nothing and return
  // nothing; arguments sent with them are ignored.
  action("composerCancelEdit", &AssistantComposer::cancelEdit);
  action("composerDeleteEntry", &AssistantComposer::deleteEntry);
  action("composerConfirmEdit", &AssistantComposer::confirmEdit);
  action("composerCancelConfirmation", &AssistantComposer::cancelConfirmation);
  action("composerStopEdits", &AssistantComposer::stopEdits);
  action("composerKeepPreviews", &AssistantComposer::keepPreviews);
  action("composerDiscardPreviews", &AssistantComposer::discardPreviews);
}

}  // namespace corvelo
