#pragma once
// What a batch shows while it runs: on a terminal, one line for the whole
// batch ("Converting 20 files: 3 done, 42%"), redrawn as conversions move
// and kept below the results and sentences printed meanwhile. When standard
// error is not a terminal, only the results and sentences are printed.
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace corvelo {

class BatchProgress {
 public:
  BatchProgress(std::size_t total, bool terminal);

  // A conversion's fraction, 0 to 1, and a note such as "pass 2 of 4".
  void started(std::size_t index);
  void moved(std::size_t index, double fraction);
  void noted(std::size_t index, const std::string& note);
  void finished(std::size_t index);

  // Prints a line on `stream` above the progress line.
  void print(std::FILE* stream, const std::string& line);
  // Removes the progress line for good.
  void close();

 private:
  void drawLocked(bool force);
  void eraseLocked();

  std::mutex mutex_;
  const std::size_t total_;
  const bool terminal_;
  bool shown_ = false;
  bool closed_ = false;
  std::size_t done_ = 0;
  std::map<std::size_t, double> running_;
  std::map<std::size_t, std::string> notes_;
  std::string drawn_;
};

}  // namespace corvelo
