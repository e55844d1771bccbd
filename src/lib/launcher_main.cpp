// corvelo: starts the program (corvelo-main, beside this launcher or in the
// installed program folder) with the C library settings it runs best with,
// passing every argument on unchanged.
//
// The program folder is found relative to the launcher itself, so an
// installed copy runs wherever its tree was put: under /usr, /usr/local or
// a folder a package was unpacked into.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "src/lib/process_tunables.hpp"

// The installed program folder, relative to the launcher's folder.
#ifndef CORVELO_PROGRAM_DIR
#define CORVELO_PROGRAM_DIR "../libexec/corvelo"
#endif

namespace {

constexpr const char* kProgramName = "corvelo-main";

std::string ownFolder() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  const std::string self(path, static_cast<std::size_t>(length));
  const std::size_t slash = self.rfind('/');
  return slash == std::string::npos ? std::string() : self.substr(0, slash);
}

}  // namespace

int main(int, char** argv) {
  const char* current = std::getenv("GLIBC_TUNABLES");
  const std::optional<std::string> before = current ? std::optional<std::string>(current) : std::nullopt;
  setenv(corvelo::kTunablesBeforeVariable, corvelo::tunablesMarker(before).c_str(), 1);
  setenv("GLIBC_TUNABLES", corvelo::tunablesWithHugePages(before).c_str(), 1);

  const std::string folder = ownFolder();
  const std::string places[] = {folder + "/" + kProgramName, folder + "/" CORVELO_PROGRAM_DIR "/" + kProgramName};
  const std::string* tried = places;
  int failure = 0;
  for (const std::string& program : places) {
    ::execv(program.c_str(), argv);
    failure = errno;
    tried = &program;
    if (failure != ENOENT) break;
  }
  std::fprintf(stderr, "Corvelo could not start %s (%s); reinstall Corvelo.\n", tried->c_str(), std::strerror(failure));
  return 1;
}
