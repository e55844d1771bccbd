#pragma once
// The desktop window lives in a module of its own (corvelo-window.so), loaded
// only when the window opens: the command line and the browser mode never
// load GTK and WebKit, which would cost them tens of megabytes.
#include <memory>

#include "src/platform/dialogs.hpp"
#include "src/platform/gtk_window.hpp"

namespace corvelo {

struct WindowModule {
  Dialogs& (*dialogs)();
  int (*run)(const WindowOptions& options);
};

// Loads the module from beside the program, or from the installed library
// folder found relative to the program (so an unpacked tree works as well as
// an installed one). Throws Failure with the reason when it cannot be loaded.
const WindowModule& loadWindowModule();

}  // namespace corvelo

extern "C" const corvelo::WindowModule* corvelo_window_module();
