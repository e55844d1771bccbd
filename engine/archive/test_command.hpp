#pragma once
// Runs a command of a test (python3, unzip, identify) and collects what it
// prints, for reading our outputs back with independent tools.
#include <cstdio>
#include <memory>
#include <string>

namespace corvelo::test {

inline std::string commandOutput(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return {};
  std::string output;
  char buffer[4096];
  while (const std::size_t count = std::fread(buffer, 1, sizeof buffer, pipe.get())) output.append(buffer, count);
  return output;
}

}  // namespace corvelo::test
