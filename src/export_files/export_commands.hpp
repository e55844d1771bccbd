#pragma once
// The two export folder commands: choose the folder, write a file into it.
namespace corvelo {

class CommandTable;
class ExportDirectories;
class Dialogs;
class WorkerPool;

void addExportFileCommands(CommandTable& table, ExportDirectories& folders, Dialogs& dialogs,
                           WorkerPool& writers);

}  // namespace corvelo
