#include "src/platform/window_module.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/failure.hpp"

// The installed module folder, relative to the program's folder.
#ifndef CORVELO_MODULE_DIR
#define CORVELO_MODULE_DIR "../../lib/corvelo"
#endif

namespace corvelo {

const WindowModule& loadWindowModule() {
  static const WindowModule* module = [] {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    std::string reasons;
    for (const auto& folder : {self.parent_path(), self.parent_path() / CORVELO_MODULE_DIR}) {
      const std::string path = (folder / "corvelo-window.so").string();
      void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!handle) {
        reasons = ::dlerror();
        continue;
      }
      // The module stays loaded for the rest of the process.
      auto entry = reinterpret_cast<const WindowModule* (*)()>(::dlsym(handle, "corvelo_window_module"));
      if (entry) return entry();
      reasons = path + " has no window entry";
    }
    throw Failure(reasons);
  }();
  return *module;
}

}  // namespace corvelo
