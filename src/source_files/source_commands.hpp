#pragma once
// The four source file commands: pick, read, release, reveal.
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace corvelo {

struct SourceFileRef;
class CommandTable;
class SourceFiles;
class Dialogs;
class FileManager;
class WorkerPool;

void addSourceFileCommands(CommandTable& table, SourceFiles& files, Dialogs& dialogs,
                           FileManager& fileManager, WorkerPool& readers);

// A list of registered files as the page sees it: [{"token", "name"}, …].
nlohmann::json sourceFileRefsJson(const std::vector<SourceFileRef>& refs);

}  // namespace corvelo
