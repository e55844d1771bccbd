#include "src/export_files/export_directories.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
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
    return writeComplete(found->second.get(), name, bytes, conflict == "skip");
  });
}

std::optional<std::string> ExportDirectories::writeComplete(int folder, const std::string& name,
                                                            std::span<const std::uint8_t> bytes, bool skip) {
  // A taken name under "skip" writes nothing at all.
  struct stat existing {};
  if (skip && ::fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) return std::nullopt;

  // The bytes go to a hidden name of their own first, and take their final
  // name only once all of them are on the disk: a write that is killed (a
  // signal, a full disk, a file size limit) never leaves a partial file
  // under a name the user would open.
  const std::string partial = ".corvelo-" + randomHex(8) + ".part";
  UniqueFd file(::openat(folder, partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!file) {
    // A folder that takes no such name (or none at all): write in place.
    return writeInPlace(folder, name, bytes, skip);
  }
  auto discard = [&] {
    file.reset();
    ::unlinkat(folder, partial.c_str(), 0);
  };
  int error = 0;
  try {
    error = writeAllAndFlush(file.get(), bytes);
  } catch (const Failure&) {
    discard();
    throw;
  }
  if (error != 0) {
    discard();
    throwOsError(error);
  }
  file.reset();
  for (int attempt = 1; attempt <= kExportNameMaxAttempts; ++attempt) {
    const std::string candidate = numberedExportName(name, attempt);
    if (isRefusedDeviceName(candidate)) {
      ::unlinkat(folder, partial.c_str(), 0);
      throwOsError(EINVAL);
    }
    const int result = publish(folder, partial, candidate);
    if (result == 0) return candidate;
    if (result == EEXIST) {
      if (skip) {
        ::unlinkat(folder, partial.c_str(), 0);
        return std::nullopt;
      }
      continue;
    }
    ::unlinkat(folder, partial.c_str(), 0);
    if (result == ENOTSUP) return writeInPlace(folder, name, bytes, skip);
    throwOsError(result);
  }
  ::unlinkat(folder, partial.c_str(), 0);
  throw Failure("Too many files with this name");
}

int ExportDirectories::publish(int folder, const std::string& partial, const std::string& candidate) {
  // Renamed without replacing anything; where the file system cannot rename
  // that way, a second link is made, which never replaces either.
  if (::renameat2(folder, partial.c_str(), folder, candidate.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  if (::linkat(folder, partial.c_str(), folder, candidate.c_str(), 0) == 0) {
    ::unlinkat(folder, partial.c_str(), 0);
    return 0;
  }
  if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK) return ENOTSUP;
  return errno;
}

std::optional<std::string> ExportDirectories::writeInPlace(int folder, const std::string& name,
                                                           std::span<const std::uint8_t> bytes, bool skip) {
  for (int attempt = 1; attempt <= kExportNameMaxAttempts; ++attempt) {
    const std::string candidate = numberedExportName(name, attempt);
    if (isRefusedDeviceName(candidate)) throwOsError(EINVAL);
    // Create-new relative to the open folder: never follows a link, never
    // replaces anything; the checked name has no separator, so it stays inside.
    UniqueFd file(::openat(folder, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!file) {
      const int error = errno;
      if (error == EEXIST) {
        if (skip) return std::nullopt;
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
    return candidate;
  }
  throw Failure("Too many files with this name");
}

}  // namespace corvelo
