/*
 * Reads a source file, writes an output, maps exceptions to exit codes and turns interrupts into
 * cancellation for command-line work. InterruptCancels raises a token, and the Cancelled that
 * stops the work becomes exit code 130 in exitCodeOf.
 */
#include "src/lib/cli_files.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <iostream>

#include "engine/failure.hpp"

#include "src/export_files/export_directories.hpp"
#include "src/source_files/source_files.hpp"

namespace corvelo {

namespace fs = std::filesystem;

MediaFile readCommandLineSource(const std::string& path) {
  MediaFile file;
  file.name = fs::path(path).filename().string();
  file.bytes = std::make_shared<const Bytes>(readRegularFile(path, kSourceReadLimit, "Source file exceeds 100 MB"));
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    // Seconds and nanoseconds become milliseconds: 2 s and 500,000,000 ns give 2500. If stat
    // fails, the field keeps its default.
    file.modifiedMs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
  }
  return file;
}

std::string writeCommandLineOutput(const std::string& out, const std::string& nameInFolder, const Bytes& bytes) {
  fs::path folder;
  std::string name;
  if (out.ends_with("/")) {
    folder = fs::path(out);
    name = nameInFolder;
  } else {
    folder = fs::path(out).parent_path();
    name = fs::path(out).filename().string();
  }
  if (!folder.empty()) fs::create_directories(folder);
  ExportDirectories writer;
  ExportFolderRef ref = writer.registerFolder(folder.empty() ? "." : folder.string());
  auto written = writer.write(ref.token, name, bytes, "keep-both");
  // Uses the name the writer answers, which can differ from the requested one under "keep-both".
  return (folder / *written).string();
}

int exitCodeOf(const std::function<int()>& work) {
  try {
    return work();
  } catch (const Cancelled& cancelled) {
    // After a progress line, on a line of its own.
    std::cerr << "\n" << cancelled.what() << "\n";
    return 130;
  } catch (const Failure& failure) {
    std::cerr << failure.what() << "\n";
    return 1;
  } catch (const fs::filesystem_error& error) {
    std::cerr << osErrorText(error.code().value()) << "\n";
    return 1;
  }
}

InterruptCancels::InterruptCancels(CancelToken token) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Blocked before the watcher starts, because a new thread inherits the mask and sigwait needs
  // its signals blocked.
  pthread_sigmask(SIG_BLOCK, &signals, &previous_);
  watcher_ = std::thread([signals, token] {
    int received = 0;
    if (sigwait(&signals, &received) == 0) token.cancel();
  });
}

InterruptCancels::~InterruptCancels() {
  // Wake the watcher with a signal it also takes, then restore the mask.
  pthread_kill(watcher_.native_handle(), SIGTERM);
  // Joining first ensures the watcher has taken the SIGTERM before the old mask returns.
  watcher_.join();
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace corvelo
