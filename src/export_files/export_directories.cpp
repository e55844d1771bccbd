#include "src/export_files/export_directories.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "engine/failure.hpp"
#include "src/export_files/export_name.hpp"
#include "src/lib/display_text.hpp"
#include "src/lib/secure_random.hpp"

namespace corvelo {
namespace {

// Writes everything, repeating interrupted writes, then flushes to the disk.
// Answers 0 or the error number.
int writeAllAndFlush(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) throw Failure("failed to write whole buffer");
    written += static_cast<std::size_t>(n);
  }
  return ::fsync(fd) == 0 ? 0 : errno;
}

}  // namespace

ExportDirectories::ExportDirectories() : registry_("Folder selection unavailable") {}

ExportFolderRef ExportDirectories::registerFolder(const std::string& path) {
  UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) throwOsError(errno);
  ExportFolderRef ref{newUuidV4(), displayText(path)};
  registry_.with([&](Map& map) {
    map.clear();
    map.emplace(ref.token, std::move(folder));
  });
  return ref;
}

std::optional<std::string> ExportDirectories::write(const std::string& token,
                                                    const std::string& name,
                                                    std::span<const std::uint8_t> bytes,
                                                    const std::string& conflict) {
  return registry_.with([&](Map& map) -> std::optional<std::string> {
    auto found = map.find(token);
    if (found == map.end()) throw Failure("Choose an export folder first");
    if (!isValidExportName(name)) throw Failure("Invalid export filename");
    if (conflict != "skip" && conflict != "keep-both") throw Failure("Invalid conflict policy");
    if (bytes.size() > kExportWriteLimit) {
      throw Failure("Folder saving currently supports files up to 150 MB");
    }
    const int folder = found->second.get();
    for (int attempt = 1; attempt <= kExportNameMaxAttempts; ++attempt) {
      const std::string candidate = numberedExportName(name, attempt);
      if (isRefusedDeviceName(candidate)) throwOsError(EINVAL);
      // Create-new relative to the open folder: never follows a link, never
      // replaces anything; the checked name has no separator, so it stays inside.
      UniqueFd file(::openat(folder, candidate.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
      if (!file) {
        const int error = errno;
        if (error == EEXIST) {
          if (conflict == "skip") return std::nullopt;
          continue;
        }
        throwOsError(error);
      }
      int error = 0;
      try {
        error = writeAllAndFlush(file.get(), bytes);
      } catch (const Failure&) {
        file.reset();
        ::unlinkat(folder, candidate.c_str(), 0);
        throw;
      }
      if (error != 0) {
        file.reset();
        ::unlinkat(folder, candidate.c_str(), 0);
        throwOsError(error);
      }
      file.reset();
      return candidate;
    }
    throw Failure("Too many files with this name");
  });
}

}  // namespace corvelo
