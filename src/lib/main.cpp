// corvelo            opens the window
// corvelo serve      serves the same page to a browser on this machine
// corvelo --version  prints the product and version
#include <malloc.h>

#include <algorithm>
#include <csignal>
#include <system_error>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "src/lib/app_identity.hpp"
#include "src/cli/cli_ask.hpp"
#include "src/cli/cli_convert.hpp"
#include "src/cli/cli_help.hpp"
#include "src/cli/cli_join.hpp"
#include "engine/failure.hpp"
#include "engine/jobs/released_memory.hpp"
#include "src/channel/channel.hpp"
#include "src/lib/host.hpp"
#include "src/lib/process_tunables.hpp"
#include "src/platform/dialogs.hpp"
#include "src/platform/file_manager.hpp"
#include "src/platform/window_module.hpp"

namespace {

int serve(std::uint16_t port) {
  corvelo::limitAllocatorArenas();
  // Block the stop signals in every thread; this one waits for them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  corvelo::NoDialogs dialogs;
  corvelo::DesktopFileManager fileManager;
  std::unique_ptr<corvelo::Host> running;
  try {
    running = std::make_unique<corvelo::Host>(dialogs, fileManager, port);
  } catch (const std::system_error& error) {
    std::cerr << "corvelo serve: port " << port
              << " cannot be used (" << error.code().message() << "); choose another with --port.\n";
    return 1;
  }
  corvelo::Host& host = *running;
  std::cout << host.channel().startAddress() << std::endl;
  int received = 0;
  sigwait(&stopSignals, &received);
  return 0;
}

int openWindow() {
  corvelo::limitAllocatorArenas();
  std::signal(SIGPIPE, SIG_IGN);
  const corvelo::WindowModule* window = nullptr;
  try {
    window = &corvelo::loadWindowModule();
  } catch (const corvelo::Failure& failure) {
    std::cerr << "could not launch Corvelo codec lab: " << failure.what() << "\n";
    return 1;
  }
  corvelo::DesktopFileManager fileManager;
  corvelo::Host host(window->dialogs(), fileManager);
  corvelo::WindowOptions options;
  options.pageAddress = host.channel().origin() + "/";
  options.cookieName = std::string(corvelo::kSecretCookie);
  options.secret = host.channel().secret();
  options.onDrop = [&host](const std::vector<std::string>& paths) { host.takeDrop(paths); };
  return window->run(options);
}

bool parsePort(const std::string& text, std::uint16_t& port) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  unsigned long value = std::stoul(text);
  if (value > 65535) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  corvelo::restoreLaunchEnvironment();
  // Encoders and decoders allocate frame pools of tens of megabytes each time
  // one opens, and previews open several a second. Served from the heap and
  // kept there once freed, those pages are reused instead of being mapped and
  // zeroed by the kernel again.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  std::vector<std::string> args(argv + 1, argv + argc);
  // The media libraries' own messages ("moov atom not found") are for
  // developers: a user reads our one sentence. --verbose shows them.
  const auto verbose = std::find(args.begin(), args.end(), "--verbose");
  av_log_set_level(verbose != args.end() ? AV_LOG_INFO : AV_LOG_QUIET);
  if (verbose != args.end()) args.erase(verbose);
  try {
    if (args.empty()) return openWindow();
    if (args[0] == "--version" && args.size() == 1) {
      std::cout << corvelo::identity::kProductName << " " << corvelo::identity::kVersion << "\n";
      return 0;
    }
    if (args[0] == "--help" || args[0] == "-h" || (args[0] == "help" && args.size() == 1)) {
      std::cout << corvelo::programUsage();
      return 0;
    }
    // "corvelo help convert" and "corvelo convert --help" print that command's usage.
    const bool helpFirst = args[0] == "help" && args.size() == 2;
    const std::string& asked = helpFirst ? args[1] : args[0];
    if (helpFirst || std::find_if(args.begin() + 1, args.end(), [](const std::string& arg) {
                       return arg == "--help" || arg == "-h";
                     }) != args.end()) {
      const std::string_view usage = corvelo::commandUsage(asked);
      if (usage.empty()) {
        std::cerr << "corvelo: there is no command \"" << asked << "\".\n" << corvelo::programUsage();
        return 2;
      }
      std::cout << usage;
      return 0;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "probe") return corvelo::runProbeCommand(rest);
    if (args[0] == "convert") return corvelo::runConvertCommand(rest);
    if (args[0] == "join") return corvelo::runJoinCommand(rest);
    if (args[0] == "ask") return corvelo::runAskCommand(rest);
    if (args[0] == "serve") {
      std::uint16_t port = 0;
      if (args.size() == 3 && args[1] == "--port" && parsePort(args[2], port)) return serve(port);
      if (args.size() == 1) return serve(0);
      std::cerr << "corvelo serve: the port must be a number from 0 to 65535.\n" << corvelo::commandUsage("serve");
      return 2;
    }
  } catch (const std::exception& error) {
    std::cerr << "corvelo: " << error.what() << "\n";
    return 1;
  }
  std::cerr << "corvelo: unknown command \"" << args[0] << "\".\n" << corvelo::programUsage();
  return 2;
}
