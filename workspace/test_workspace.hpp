#pragma once
// A workspace on a real core thread with a fake host, for tests: files by
// token, blobs, published snapshots and the program's files, all in memory.
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "engine/failure.hpp"
#include "workspace/workspace_session.hpp"

namespace corvelo::test {

class FakeHost : public WorkspaceHost {
 public:
  Bytes readSourceFile(const std::string& token) override {
    std::lock_guard lock(mutex);
    auto found = files.find(token);
    if (found == files.end()) throw Failure("Source file not found");
    return found->second.second;
  }
  void releaseSourceFile(const std::string& token) override {
    std::lock_guard lock(mutex);
    files.erase(token);
    released.insert(token);
  }
  void pickSourceFiles(std::function<void(PickedFiles)> done) override { done(picked); }
  std::optional<std::string> revealSourceFile(const std::string& token) override {
    std::lock_guard lock(mutex);
    revealed.push_back(token);
    return revealFailure;
  }
  std::string addBlob(SharedBytes bytes, const std::string& mediaType) override {
    std::lock_guard lock(mutex);
    const std::string id = "b" + std::to_string(++blobCount);
    blobs[id] = {std::move(bytes), mediaType};
    return id;
  }
  void releaseBlob(const std::string& id) override {
    std::lock_guard lock(mutex);
    blobs.erase(id);
  }
  void publishState(const nlohmann::json& snapshot) override {
    std::lock_guard lock(mutex);
    published.push_back(snapshot);
  }
  bool exportFoldersAvailable() const override { return foldersAvailable; }
  void pickExportDirectory(std::function<void(PickedFolder)> done) override { done(pickedFolder); }
  std::optional<std::string> writeExportFile(const std::string& token, const std::string& name,
                                             std::span<const std::uint8_t> bytes,
                                             const std::string& conflict) override {
    if (!writer) throw Failure("Choose an export folder first");
    return writer(token, name, bytes, conflict);
  }
  SharedBytes programFile(const std::string& path) override {
    auto found = programFiles.find(path);
    return found == programFiles.end() ? nullptr : found->second;
  }

  // Registers a file as the dialog or a drop would; answers its ref.
  HostFileRef registerFile(const std::string& name, Bytes bytes) {
    std::lock_guard lock(mutex);
    const std::string token = "t" + std::to_string(++tokenCount);
    files[token] = {name, std::move(bytes)};
    return {token, name};
  }
  bool knows(const std::string& token) {
    std::lock_guard lock(mutex);
    return files.contains(token);
  }

  std::mutex mutex;
  std::map<std::string, std::pair<std::string, Bytes>> files;
  std::set<std::string> released;
  std::map<std::string, std::pair<SharedBytes, std::string>> blobs;
  std::vector<nlohmann::json> published;
  std::map<std::string, SharedBytes> programFiles;
  PickedFiles picked;
  std::vector<std::string> revealed;
  std::optional<std::string> revealFailure;
  bool foldersAvailable = true;  // read when a workspace starts
  PickedFolder pickedFolder;
  std::function<std::optional<std::string>(const std::string&, const std::string&, std::span<const std::uint8_t>,
                                           const std::string&)>
      writer;
  int tokenCount = 0;
  int blobCount = 0;
};

// A 16-bit mono PCM WAVE file of `dataBytes` bytes of silence at 8 kHz.
inline Bytes wavBytes(std::uint32_t dataBytes) {
  Bytes out(44 + dataBytes, 0);
  auto put32 = [&](std::size_t at, std::uint32_t value) { std::memcpy(out.data() + at, &value, 4); };
  auto put16 = [&](std::size_t at, std::uint16_t value) { std::memcpy(out.data() + at, &value, 2); };
  std::memcpy(out.data(), "RIFF", 4);
  put32(4, 36 + dataBytes);
  std::memcpy(out.data() + 8, "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);       // PCM
  put16(22, 1);       // mono
  put32(24, 8000);    // rate
  put32(28, 16000);   // bytes per second
  put16(32, 2);       // block
  put16(34, 16);      // bits
  std::memcpy(out.data() + 36, "data", 4);
  put32(40, dataBytes);
  return out;
}

inline MediaFile fileOf(const std::string& name, Bytes bytes, const std::string& type = "") {
  return MediaFile{name, type, std::make_shared<const Bytes>(std::move(bytes)), 0};
}

class WorkspaceHarness {
 public:
  explicit WorkspaceHarness(WorkspaceOptions options = {}) {
    // Snapshots at once by default, so tests see every state.
    if (options.snapshotInterval == std::chrono::milliseconds(33)) options.snapshotInterval = {};
    session = std::make_unique<WorkspaceSession>(core, host, std::move(options));
  }
  ~WorkspaceHarness() {
    run([this] { session.reset(); });
  }

  // Runs `task` on the core thread and answers its result.
  template <class Task>
  auto run(Task task) -> decltype(task()) {
    using T = decltype(task());
    std::promise<T> done;
    core.post([&] {
      if constexpr (std::is_void_v<T>) {
        task();
        done.set_value();
      } else {
        done.set_value(task());
      }
    });
    return done.get_future().get();
  }

  // Runs an asynchronous operation that calls the given `done` once.
  template <class Start>
  void await(Start start) {
    std::promise<void> finished;
    core.post([&] { start([&finished] { finished.set_value(); }); });
    finished.get_future().get();
  }

  AddedFiles add(std::vector<MediaFile> files, std::string origin = "user") {
    std::promise<AddedFiles> added;
    core.post([&] {
      session->addFiles(std::move(files), std::nullopt, origin, [&added](AddedFiles a) { added.set_value(a); });
    });
    return added.get_future().get();
  }

  Workspace state() {
    return run([this] {
      // A copy without the timers' handles matters not: tests only read it.
      return session->state();
    });
  }
  nlohmann::json snapshot() { return run([this] { return session->snapshot(); }); }

  // The snapshot once `ready` holds for it (polled), or the last one after `limit`.
  nlohmann::json snapshotWhen(const std::function<bool(const nlohmann::json&)>& ready,
                              std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    nlohmann::json current = snapshot();
    while (!ready(current) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      current = snapshot();
    }
    return current;
  }

  FakeHost host;
  Core core;
  std::unique_ptr<WorkspaceSession> session;
};

}  // namespace corvelo::test
