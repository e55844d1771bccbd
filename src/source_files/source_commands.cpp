/*
 * Connects four page commands to the file registry, the dialogs and the file manager. Picking
 * turns chosen paths into tokens, and the other three commands take such a token, so the page
 * names files without sending paths. Picking answers from the dialog's callback and reading from a
 * worker, while release and reveal answer before their handler returns.
 */
#include "src/source_files/source_commands.hpp"

#include "engine/jobs/worker_pool.hpp"
#include "src/commands/command_args.hpp"
#include "src/commands/commands.hpp"
#include "src/platform/dialogs.hpp"
#include "src/source_files/source_files.hpp"

namespace corvelo {

// Starting from an explicit array makes an empty input give [] and not null.
nlohmann::json sourceFileRefsJson(const std::vector<SourceFileRef>& refs) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& ref : refs) list.push_back({{"token", ref.token}, {"name", ref.name}});
  return list;
}

// The handlers keep references to these objects, so each must outlive the table's use of them.
void addSourceFileCommands(CommandTable& table, SourceFiles& files, Dialogs& dialogs,
                           FileManager& fileManager, WorkerPool& readers) {
  table.add("pick_source_files", [&files, &dialogs](const nlohmann::json&, Reply reply) {
    if (!dialogs.available()) {
      throw Failure("The file dialog opens only in the Corvelo window; in a browser, upload the files instead.");
    }
    // The registry's lock is taken only after the dialog closed.
    dialogs.pickFiles([&files, reply](std::vector<std::string> paths) {
      replyWith(reply, [&]() -> CommandResult {
        // A cancelled dialog also arrives as no paths, and the page gets an empty list, not an
        // error.
        if (paths.empty()) return nlohmann::json::array();
        return sourceFileRefsJson(files.registerPaths(paths));
      });
    });
  });

  table.add("read_source_file", [&files, &readers](const nlohmann::json& args, Reply reply) {
    std::string token = requireString(args, "read_source_file", "token");
    // Token and reply are copied because the handler may have returned before the worker runs.
    readers.run([&files, token, reply] {
      replyWith(reply, [&]() -> CommandResult {
        return std::make_shared<const Bytes>(files.read(token));
      });
    });
  });

  table.add("release_source_file", [&files](const nlohmann::json& args, Reply reply) {
    std::string token = requireString(args, "release_source_file", "token");
    // Erasing an unknown token does nothing, so releasing twice still answers null.
    files.release(token);
    reply(nlohmann::json(nullptr));
  });

  table.add("reveal_source_file", [&files, &fileManager](const nlohmann::json& args, Reply reply) {
    std::string token = requireString(args, "reveal_source_file", "token");
    // Throws before the reply when the token is unknown or its path is no longer a regular file.
    files.reveal(token, fileManager);
    reply(nlohmann::json(nullptr));
  });
}

}  // namespace corvelo
