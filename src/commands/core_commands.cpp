/*
 * Adds two commands that answer with JSON: a liveness check that also tells whether it ran on the
 * core thread, and the list of encoders and decoders. Both handlers post to the core thread first
 * and copy the reply callback along, since the handler has returned by the time it is used.
 */
#include "src/commands/core_commands.hpp"

#include "engine/probe/codec_catalog.hpp"
#include "src/commands/commands.hpp"
#include "workspace/core.hpp"

namespace corvelo {
namespace {

nlohmann::json codecListJson(const std::vector<CodecEntry>& codecs) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& codec : codecs) {
    list.push_back({{"name", codec.name}, {"longName", codec.longName}, {"kind", codec.kind}});
  }
  return list;
}

}  // namespace

void addCoreCommands(CommandTable& table, Core& core) {
  table.add("ping", [&core](const nlohmann::json&, Reply reply) {
    core.post([&core, reply] { reply(nlohmann::json{{"pong", true}, {"coreThread", core.onCoreThread()}}); });
  });

  table.add("codecs", [&core](const nlohmann::json&, Reply reply) {
    core.post([&core, reply] {
      core.runJob([] { return listCodecs(); },
                  [reply](JobOutcome<CodecCatalog> outcome) {
                    // Borrows outcome by reference, so replyWith must call this before the job
                    // callback returns.
                    replyWith(reply, [&]() -> CommandResult {
                      CodecCatalog catalog = outcome.take();
                      return nlohmann::json{{"encoders", codecListJson(catalog.encoders)},
                                            {"decoders", codecListJson(catalog.decoders)}};
                    });
                  });
    });
  });
}

}  // namespace corvelo
