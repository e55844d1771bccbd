#pragma once
// What the command line's engine commands share: reading the source file,
// writing an output without replacing anything, and Ctrl+C as cancellation.
#include <pthread.h>
#include <signal.h>

#include <functional>
#include <string>
#include <thread>

#include "engine/bytes.hpp"
#include "engine/transcode/cancel_token.hpp"

namespace corvelo {

// The file whole, within the source size limit, with its name and time.
MediaFile readCommandLineSource(const std::string& path);

// Writes `bytes` to `out`, or into the folder `out` names when it ends in
// "/" under `nameInFolder`. An existing file is never replaced: the new one
// gets a numbered name beside it. Answers the path written.
std::string writeCommandLineOutput(const std::string& out, const std::string& nameInFolder, const Bytes& bytes);

// Runs a command's work and answers its exit code: the work's own, or 130
// for a cancellation and 1 for a failure, printed as their sentence.
int exitCodeOf(const std::function<int()>& work);

// Ctrl+C raises the cancellation flag instead of killing the process, so
// the work stops at its next checkpoint and cleans up.
class InterruptCancels {
 public:
  explicit InterruptCancels(CancelToken token);
  ~InterruptCancels();
  InterruptCancels(const InterruptCancels&) = delete;
  InterruptCancels& operator=(const InterruptCancels&) = delete;

 private:
  sigset_t previous_{};
  std::thread watcher_;
};

}  // namespace corvelo
