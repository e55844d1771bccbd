#pragma once
// The desktop window: GTK 4 with a WebKitGTK web view showing the page, the
// file dialogs, file drops taken by the host, and the page's downloads saved
// into the user's download folder.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "src/platform/dialogs.hpp"
#include "src/platform/download_names.hpp"

namespace corvelo {

// Dialogs shown from the window's thread; callable from any thread.
class GtkDialogs final : public Dialogs {
 public:
  bool available() const override { return true; }
  void pickFiles(std::function<void(std::vector<std::string>)> done) override;
  void pickFolder(std::function<void(std::optional<std::string>)> done) override;
};

struct WindowOptions {
  std::string pageAddress;  // "http://127.0.0.1:PORT/"
  std::string cookieName;
  std::string secret;
  std::function<void(std::vector<std::string>)> onDrop;
  // Where a download the page starts is saved, from the name it suggests;
  // nothing refuses it. The naming lives in the program, not in the window
  // module, so the default is bound where the options are made.
  std::function<std::optional<std::string>(const std::string& suggested)> downloadPath =
      [](const std::string& suggested) { return downloadPathFor(suggested); };
};

// Opens the window and runs its event loop until it is closed. Answers the
// process's exit code; a window system that cannot start is reported on
// standard error as "could not launch Corvelo codec lab: <reason>".
int runDesktopWindow(const WindowOptions& options);

}  // namespace corvelo
