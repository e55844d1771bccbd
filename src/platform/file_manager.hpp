#pragma once
// Shows a file in its folder in the desktop's file manager.
#include <string>

namespace corvelo {

class FileManager {
 public:
  virtual ~FileManager() = default;
  // Starts the file manager and returns without waiting for it; fails with
  // the system's error text when nothing can be started.
  virtual void showItem(const std::string& path) = 0;
};

// Asks the file manager over D-Bus (org.freedesktop.FileManager1.ShowItems)
// to select the file; when no file manager answers, opens the folder with
// xdg-open. Arguments go to the program as a vector; no shell is involved.
class DesktopFileManager final : public FileManager {
 public:
  void showItem(const std::string& path) override;
};

}  // namespace corvelo
