#pragma once
// The operating system's open-file and folder dialogs, as the host commands
// use them. Where no window exists (the program serving a browser), there are
// no dialogs: files come by upload and outputs leave as downloads.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvelo {

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual bool available() const = 0;
  // `done` runs once the dialog closed, with the chosen paths (empty when
  // cancelled). The dialog never blocks the window.
  virtual void pickFiles(std::function<void(std::vector<std::string>)> done) = 0;
  // `done` gets the chosen folder, or nothing when cancelled.
  virtual void pickFolder(std::function<void(std::optional<std::string>)> done) = 0;
};

class NoDialogs final : public Dialogs {
 public:
  bool available() const override { return false; }
  void pickFiles(std::function<void(std::vector<std::string>)> done) override { done({}); }
  void pickFolder(std::function<void(std::optional<std::string>)> done) override {
    done(std::nullopt);
  }
};

}  // namespace corvelo
