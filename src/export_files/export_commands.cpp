/*
 * Lets the page choose an export folder and write files into it. The first command shows the
 * folder dialog and registers the chosen path, answering a token and a label; the second takes a
 * token with a name, bytes and a conflict rule, and writes on the worker pool. The folders and
 * dialogs are held by reference and must outlive the commands and the queued writes.
 */
#include "src/export_files/export_commands.hpp"

#include "engine/jobs/worker_pool.hpp"
#include "src/export_files/export_directories.hpp"
#include "src/commands/command_args.hpp"
#include "src/commands/commands.hpp"
#include "src/platform/dialogs.hpp"

namespace corvelo {

void addExportFileCommands(CommandTable& table, ExportDirectories& folders, Dialogs& dialogs,
                           WorkerPool& writers) {
  table.add("pick_export_directory", [&folders, &dialogs](const nlohmann::json&, Reply reply) {
    if (!dialogs.available()) {
      throw Failure("Choosing an export folder needs the Corvelo window; in a browser, outputs are saved as downloads.");
    }
    dialogs.pickFolder([&folders, reply](std::optional<std::string> path) {
      replyWith(reply, [&]() -> CommandResult {
        // Without a path there is nothing to register; the workspace's host side reads this null
        // as no folder chosen.
        if (!path) return nlohmann::json(nullptr);
        ExportFolderRef ref = folders.registerFolder(*path);
        return nlohmann::json{{"token", ref.token}, {"label", ref.label}};
      });
    });
  });

  table.add("write_export_file", [&folders, &writers](const nlohmann::json& args, Reply reply) {
    const std::string command = "write_export_file";
    std::string token = requireString(args, command, "token");
    std::string name = requireString(args, command, "name");
    // Shared so that copying the job copies a pointer, not the file's bytes.
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(requireBytes(args, command, "bytes"));
    std::string conflict = requireString(args, command, "conflict");
    // The answer comes once the file is complete on disk; the disk work runs
    // off the channel's thread.
    writers.run([&folders, token, name, bytes, conflict, reply] {
      replyWith(reply, [&]() -> CommandResult {
        auto written = folders.write(token, name, *bytes, conflict);
        return written ? nlohmann::json(*written) : nlohmann::json(nullptr);
      });
    });
  });
}

}  // namespace corvelo
