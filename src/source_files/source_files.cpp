#include "src/source_files/source_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "src/lib/display_text.hpp"
#include "src/lib/secure_random.hpp"
#include "src/lib/unique_fd.hpp"
#include "src/platform/file_manager.hpp"

namespace corvelo {

std::optional<std::string> lastPathComponent(const std::string& path) {
  // Walk the components as a path library would: repeated and trailing
  // separators and "." components carry no name.
  std::string last;
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    std::size_t start = i;
    while (i < path.size() && path[i] != '/') ++i;
    std::string component = path.substr(start, i - start);
    if (component.empty() || component == ".") continue;
    last = component;
  }
  if (last.empty() || last == "..") return std::nullopt;
  return displayText(last);
}

SourceFiles::SourceFiles() : registry_("Source files unavailable") {}

std::vector<SourceFileRef> SourceFiles::registerLocked(Map& map,
                                                       const std::vector<std::string>& paths) {
  std::vector<SourceFileRef> refs;
  for (const auto& path : paths) {
    auto name = lastPathComponent(path);
    if (!name) continue;
    std::string token = newUuidV4();
    map.emplace(token, path);
    refs.push_back({std::move(token), std::move(*name)});
  }
  return refs;
}

std::vector<SourceFileRef> SourceFiles::registerPaths(const std::vector<std::string>& paths) {
  return registry_.with([&](Map& map) { return registerLocked(map, paths); });
}

std::optional<std::vector<SourceFileRef>> SourceFiles::registerDrop(
    const std::vector<std::string>& paths) {
  try {
    return registerPaths(paths);
  } catch (...) {
    return std::nullopt;
  }
}

std::string SourceFiles::lookup(const std::string& token) {
  return registry_.with([&](Map& map) {
    auto found = map.find(token);
    if (found == map.end()) throw Failure("Original location is unavailable");
    return found->second;
  });
}

void SourceFiles::release(const std::string& token) {
  registry_.with([&](Map& map) { map.erase(token); });
}

Bytes SourceFiles::read(const std::string& token) {
  const std::string path = lookup(token);  // the lock is released here
  return readRegularFile(path, kSourceReadLimit, "Source file exceeds 100 MB");
}

namespace {
[[noreturn]] void throwReadError(int errorNumber) {
  throw FileReadFailure(osErrorText(errorNumber), FileReadFailure::Reason::system, errorNumber);
}
}  // namespace

Bytes readRegularFile(const std::string& path, std::uint64_t limit, const char* tooLargeText) {
  // Opened without waiting: a named pipe would otherwise block the open until
  // a writer appears, and a device may never answer. Regular files ignore the
  // flag; it is cleared before reading all the same.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat info {};
  if (!fd) {
    // A socket cannot be opened at all (ENXIO): it is refused as what it is.
    const int openError = errno;
    if (openError != ENXIO || ::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) throwReadError(openError);
  } else if (::fstat(fd.get(), &info) != 0) {
    throwReadError(errno);
  }
  if (!S_ISREG(info.st_mode)) {
    throw FileReadFailure("Choose a regular file",
                          S_ISDIR(info.st_mode) ? FileReadFailure::Reason::folder : FileReadFailure::Reason::notRegular,
                          0);
  }
  // A file already over the limit is refused from its size, unread.
  if (static_cast<std::uint64_t>(info.st_size) > limit) {
    throw FileReadFailure(tooLargeText, FileReadFailure::Reason::tooLarge, 0);
  }
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) throwReadError(errno);

  // Read one byte past the limit to tell "exactly the limit" from "more".
  const std::uint64_t cap = limit + 1;
  Bytes bytes;
  bytes.resize(static_cast<std::size_t>(
      std::min<std::uint64_t>(cap, static_cast<std::uint64_t>(info.st_size) + 1)));
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      if (bytes.size() >= cap) break;
      // The file grew since fstat: keep reading up to the cap.
      bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(cap, bytes.size() * 2)));
    }
    ssize_t got = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      throwReadError(errno);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > limit) throw FileReadFailure(tooLargeText, FileReadFailure::Reason::tooLarge, 0);
  bytes.resize(filled);
  return bytes;
}

void SourceFiles::reveal(const std::string& token, FileManager& fileManager) {
  const std::string path = lookup(token);
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    throw Failure("The original file could not be found");
  }
  fileManager.showItem(path);
}

}  // namespace corvelo
