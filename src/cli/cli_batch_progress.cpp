/*
 * Keeps one status line at the bottom of the terminal while several threads report to it. Every
 * public method takes the same mutex, changes the counts and redraws, and print lifts the line
 * away so that results scroll above it. The two private helpers expect the mutex to be held
 * already and must not lock it again.
 */
#include "src/cli/cli_batch_progress.hpp"

#include <algorithm>

namespace corvelo {

BatchProgress::BatchProgress(std::size_t total, bool terminal) : total_(total), terminal_(terminal) {}

void BatchProgress::started(std::size_t index) {
  std::lock_guard lock(mutex_);
  running_[index] = 0;
  drawLocked(false);
}

void BatchProgress::moved(std::size_t index, double fraction) {
  std::lock_guard lock(mutex_);
  auto found = running_.find(index);
  // Movement reported before started or after finished is dropped, so a late call cannot bring a
  // finished file back into the sum.
  if (found == running_.end()) return;
  found->second = std::clamp(fraction, 0.0, 1.0);
  drawLocked(false);
}

void BatchProgress::noted(std::size_t index, const std::string& note) {
  std::lock_guard lock(mutex_);
  notes_[index] = note;
  drawLocked(false);
}

void BatchProgress::finished(std::size_t index) {
  std::lock_guard lock(mutex_);
  // Removing the fraction and raising done_ happen under one lock, so no drawing counts the file
  // twice or leaves it out.
  running_.erase(index);
  notes_.erase(index);
  ++done_;
  drawLocked(false);
}

void BatchProgress::print(std::FILE* stream, const std::string& line) {
  std::lock_guard lock(mutex_);
  eraseLocked();
  std::fputs(line.c_str(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
  drawLocked(true);
}

void BatchProgress::close() {
  std::lock_guard lock(mutex_);
  eraseLocked();
  closed_ = true;
}

void BatchProgress::eraseLocked() {
  if (!shown_) return;
  // Carriage return, then the terminal sequence that clears to the end of the line.
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  shown_ = false;
}

void BatchProgress::drawLocked(bool force) {
  if (!terminal_ || closed_) return;
  double sum = static_cast<double>(done_);
  for (const auto& [index, fraction] : running_) sum += fraction;
  // With 20 files, 3 done and two running at 0.5 and 0.9, the sum is 4.4 and the line says 22%.
  // The cast drops fractions, so 99.95 shows as 99.
  const int percent = total_ == 0 ? 100 : static_cast<int>(sum * 100 / static_cast<double>(total_));
  std::string line = total_ == 1 ? "Converting… " + std::to_string(percent) + "%"
                                 : "Converting " + std::to_string(total_) + " files: " + std::to_string(done_) +
                                       " done, " + std::to_string(percent) + "%";
  for (const auto& [index, note] : notes_) line += " · " + note;
  // Many calls leave the text as it was, and skipping those avoids flicker. With 20 files, one
  // file has to advance by a fifth to add a percent.
  if (!force && shown_ && line == drawn_) return;
  std::fputs(("\r\033[K" + line).c_str(), stderr);
  std::fflush(stderr);
  drawn_ = std::move(line);
  shown_ = true;
}

}  // namespace corvelo
