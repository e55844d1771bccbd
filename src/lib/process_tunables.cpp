/*
 * Works out the GLIBC_TUNABLES text to start with, keeps the earlier value in a marker string, and
 * later puts the environment back from it; tunablesMarker and tunablesBefore must agree on the
 * prefixes.
 */
#include "src/lib/process_tunables.hpp"

#include <cstdlib>

namespace corvelo {

std::string tunablesWithHugePages(const std::optional<std::string>& current) {
  if (!current || current->empty()) return kHugePagesTunable;
  if (current->find("glibc.malloc.hugetlb=") != std::string::npos) return *current;
  return *current + ":" + kHugePagesTunable;
}

std::string tunablesMarker(const std::optional<std::string>& current) {
  return current ? "1:" + *current : "0:";
}

std::optional<std::string> tunablesBefore(const std::string& marker) {
  if (marker.rfind("1:", 0) == 0) return marker.substr(2);
  return std::nullopt;
}

void restoreLaunchEnvironment() {
  const char* marker = std::getenv(kTunablesBeforeVariable);
  if (marker == nullptr) return;
  const std::optional<std::string> before = tunablesBefore(marker);
  // A marker of "1:" gives an empty string, which is set again as empty, not unset.
  if (before) {
    setenv("GLIBC_TUNABLES", before->c_str(), 1);
  } else {
    unsetenv("GLIBC_TUNABLES");
  }
  unsetenv(kTunablesBeforeVariable);
}

}  // namespace corvelo
