#pragma once
// The C library settings the launcher asks for on behalf of the program.
// Large media buffers (decoded pictures, sound, codec frame pools) are far
// cheaper to fill from 2 MB pages: where the kernel hands those out only on
// request, glibc asks for them when its `glibc.malloc.hugetlb` tunable is
// set, and tunables are read only when a program starts. The launcher sets
// the tunable and starts the program; the program puts the environment back
// as it was, so what it starts in turn inherits nothing of it.
#include <optional>
#include <string>

namespace corvelo {

inline constexpr const char* kHugePagesTunable = "glibc.malloc.hugetlb=1";
// Where the launcher keeps the tunables it found: "1:" and their text, or
// "0:" when there were none.
inline constexpr const char* kTunablesBeforeVariable = "CORVELO_TUNABLES_BEFORE";

// The tunables text to start the program with, given the one in effect.
// A hugetlb setting of the user's own is kept as it is.
std::string tunablesWithHugePages(const std::optional<std::string>& current);

// The marker recording `current` for the program to put back.
std::string tunablesMarker(const std::optional<std::string>& current);
// What GLIBC_TUNABLES was before the launcher, read back from its marker:
// nullopt for "unset", or the text to set again.
std::optional<std::string> tunablesBefore(const std::string& marker);

// In the program: puts GLIBC_TUNABLES back as the launcher found it and
// removes the marker; nothing changes when the program was started directly.
void restoreLaunchEnvironment();

}  // namespace corvelo
