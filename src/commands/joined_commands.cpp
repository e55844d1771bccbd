/*
 * Binds the page's commands for the joined output to one session. Each binding reads its arguments
 * while the command is being handled and answers a closure holding copies of them; addIntent posts
 * that closure to the core thread and answers the session's version. In this code the session is
 * touched only inside those closures. They hold it by reference, so it must outlive the table and
 * the posted changes.
 */
#include "src/commands/joined_commands.hpp"

#include "src/commands/command_args.hpp"
#include "src/commands/workspace_commands.hpp"

namespace corvelo {

void addJoinedCommands(CommandTable& table, Core& core, WorkspaceSession& session) {
  auto intent = [&table, &core, &session](const char* name, IntentBinding bind) {
    addIntent(table, core, session, name, std::move(bind));
  };

  intent("setBatchExport", [&session](const nlohmann::json& args) -> std::function<void()> {
    const bool join = requireBool(args, "setBatchExport", "join");
    return [&session, join] { session.setBatchExport(join); };
  });
  intent("setJoinedFormat", [&session](const nlohmann::json& args) -> std::function<void()> {
    std::string format = requireString(args, "setJoinedFormat", "format");
    return [&session, format] { session.setJoinedFormat(format); };
  });
  intent("setJoinedGif", [&session](const nlohmann::json& args) -> std::function<void()> {
    nlohmann::json change = requireObject(args, "setJoinedGif", "change");
    return [&session, change] { session.setJoinedGif(change); };
  });
  intent("setJoinedResizeMode", [&session](const nlohmann::json& args) -> std::function<void()> {
    // An absent or null mode becomes nullopt and is passed on as such. contains() goes first
    // because operator[] on a const json needs the key to exist.
    std::optional<std::string> mode;
    if (args.contains("mode") && !args["mode"].is_null()) mode = requireString(args, "setJoinedResizeMode", "mode");
    return [&session, mode] { session.setJoinedResizeMode(mode); };
  });
  intent("setJoinedDimension", [&session](const nlohmann::json& args) -> std::function<void()> {
    std::string axis = requireString(args, "setJoinedDimension", "axis");
    // Rejected before anything is posted, because the closure reduces the axis to one flag: it
    // tests just for "width", so a value such as "depth" would otherwise be taken as the height.
    if (axis != "width" && axis != "height") {
      throw ArgumentError("invalid args `axis` for command `setJoinedDimension`: expected \"width\" or \"height\"");
    }
    const double value = requireNumber(args, "setJoinedDimension", "value");
    return [&session, axis, value] { session.setJoinedDimension(axis == "width", value); };
  });
  intent("toggleJoinedLock", [&session](const nlohmann::json&) -> std::function<void()> {
    return [&session] { session.toggleJoinedLock(); };
  });
  intent("setJoinedTrim", [&session](const nlohmann::json& args) -> std::function<void()> {
    // Each end is optional by itself: {"end": 4.5} leaves start empty, so just
    // setJoinedTrimEnd(4.5) runs, and with neither key the change does nothing yet still answers a
    // version. A null counts as present here and goes to requireNumber, unlike the null mode
    // above. With both keys the start is set first.
    std::optional<double> start;
    std::optional<double> end;
    if (args.contains("start")) start = requireNumber(args, "setJoinedTrim", "start");
    if (args.contains("end")) end = requireNumber(args, "setJoinedTrim", "end");
    return [&session, start, end] {
      if (start) session.setJoinedTrimStart(*start);
      if (end) session.setJoinedTrimEnd(*end);
    };
  });
  intent("setJoinedCursor", [&session](const nlohmann::json& args) -> std::function<void()> {
    const double seconds = requireNumber(args, "setJoinedCursor", "seconds");
    return [&session, seconds] { session.setJoinedCursor(seconds); };
  });
  intent("setJoinedBackground", [&session](const nlohmann::json& args) -> std::function<void()> {
    std::string color = requireString(args, "setJoinedBackground", "color");
    // Without the key, the color is passed on with transparent set to false.
    const bool transparent = optionalBool(args, "setJoinedBackground", "transparent").value_or(false);
    return [&session, color, transparent] { session.setJoinedBackground(color, transparent); };
  });
  intent("setCombinedFps", [&session](const nlohmann::json& args) -> std::function<void()> {
    const double fps = requireNumber(args, "setCombinedFps", "fps");
    return [&session, fps] { session.setCombinedFps(fps); };
  });
  intent("setJoinedTool", [&session](const nlohmann::json& args) -> std::function<void()> {
    std::string tool = requireString(args, "setJoinedTool", "tool");
    return [&session, tool] { session.setJoinedTool(tool); };
  });
  intent("buildJoinedAudioComparison", [&session](const nlohmann::json&) -> std::function<void()> {
    return [&session] { session.buildJoinedAudioComparison(); };
  });
  intent("cancelJoinedAudioComparison", [&session](const nlohmann::json&) -> std::function<void()> {
    return [&session] { session.cancelJoinedAudioComparison(); };
  });
}

}  // namespace corvelo
