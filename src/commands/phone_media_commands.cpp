/*
 * Registers twelve command names under one prefix that check their payload and then answer without
 * doing any media work: the platform query says unavailable, the others throw a Failure.
 */
#include "src/commands/phone_media_commands.hpp"

#include <array>
#include <string_view>

#include "src/commands/command_args.hpp"
#include "src/commands/commands.hpp"

namespace corvelo {

void addPhoneMediaCommands(CommandTable& table) {
  static constexpr std::array<std::string_view, 12> kCommands{
      "get_platform", "pick_media",   "load_fixture",  "thumbnail",
      "read_media",   "preview_media", "export_clip",  "cancel_export",
      "store_export", "release_export", "share_export", "save_to_photos"};
  for (std::string_view command : kCommands) {
    // Built per command, for example "plugin:native-media|thumbnail", and captured by value
    // because the handler outlives this loop step.
    const std::string name = "plugin:native-media|" + std::string(command);
    const bool isPlatform = command == "get_platform";
    table.add(name, [name, isPlatform](const nlohmann::json& args, Reply reply) {
      requireObject(args, name, "payload");
      if (isPlatform) return reply(nlohmann::json{{"available", false}});
      throw Failure("Native mobile media is available only on iOS and Android");
    });
  }
}

}  // namespace corvelo
