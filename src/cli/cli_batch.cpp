/*
 * Converts a list of files on several threads and reports each one as it finishes. Workers claim
 * files by raising a shared atomic index, and convertOne turns the outcome of each into a
 * FileRecord instead of letting the expected failures end the run. CoreSlots limits how much runs
 * at once, while BatchProgress orders everything the threads print. The records are totalled only
 * after all threads have joined, and the totals decide the summary and the exit code.
 */
#include "src/cli/cli_batch.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "engine/estimate/size_text.hpp"
#include "engine/failure.hpp"
#include "engine/image_codecs/picture_decoders.hpp"
#include "src/cli/cli_batch_progress.hpp"
#include "src/cli/cli_read_file.hpp"

namespace corvelo {
namespace {

namespace fs = std::filesystem;

// The outcome of one file. A record with neither output nor error belongs to a file that was
// stopped or never started, and the totals count it as neither converted nor failed.
struct FileRecord {
  std::string input;
  std::optional<std::string> output;
  std::int64_t inputBytes = 0;
  std::int64_t bytes = 0;
  double seconds = 0;
  std::optional<std::string> error;
  bool errorNamesFile = false;
  bool aboutSource = false;  // the failure is about the file, not the settings
  bool cancelled = false;
};

nlohmann::json recordJson(const FileRecord& record) {
  return {{"input", record.input},
          {"output", record.output ? nlohmann::json(*record.output) : nlohmann::json(nullptr)},
          {"bytes", record.bytes},
          {"seconds", std::round(record.seconds * 1000) / 1000},
          {"error", record.error ? nlohmann::json(*record.error) : nlohmann::json(nullptr)}};
}

FileRecord convertOne(const std::string& input, const ConvertPlan& plan, const FileHooks& hooks,
                      const CancelToken& cancel) {
  FileRecord record;
  record.input = input;
  std::error_code sizeError;
  record.inputBytes = static_cast<std::int64_t>(fs::file_size(input, sizeError));
  // On failure file_size answers the largest unsigned value, which the cast turns into -1. Zero
  // keeps that out of the total.
  if (sizeError) record.inputBytes = 0;
  const auto started = std::chrono::steady_clock::now();
  try {
    const FileConversion done = convertFile(input, plan, hooks, cancel);
    record.output = done.output;
    record.bytes = done.bytes;
  } catch (const Cancelled&) {
    record.cancelled = true;
  } catch (const Failure& failure) {
    // A picture that cannot be decoded is named as the join names it.
    const std::string name = fs::path(input).filename().string();
    const auto decode = namedDecodeFailure(failure.what(), name);
    record.error = decode ? *decode : failure.what();
    // Either a decode sentence built with the name or a FileNamedFailure already says which file
    // it means, and this flag keeps runConvertBatch from putting the name in front again.
    record.errorNamesFile = decode || dynamic_cast<const FileNamedFailure*>(&failure) != nullptr;
    record.aboutSource = dynamic_cast<const SourceFailure*>(&failure) != nullptr;
  } catch (const fs::filesystem_error& error) {
    record.error = osErrorText(error.code().value());
  } catch (const std::bad_alloc&) {
    record.error = "There is not enough memory to convert this file; convert fewer files at once with --jobs.";
  }
  // A failure that arrives after the stop counts as part of the stop and is not reported. A file
  // whose output was already written still counts as converted.
  if (cancel.cancelled() && !record.output) record.cancelled = true;
  record.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return record;
}

std::string plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

int runConvertBatch(const BatchInputs& inputs, const ConvertPlan& plan, const BatchOptions& options) {
  const std::size_t total = inputs.files.size();
  // hardware_concurrency may answer 0 when the count is unknown, so at least one core is assumed.
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // With --jobs N, N conversions run whatever they are; by default a video,
  // which keeps every core busy by itself, runs alone and stills share.
  CoreSlots slots(options.jobs.value_or(cores));
  // More threads than files would have nothing to claim: 3 files on 8 cores get 3 workers.
  const std::size_t workers = std::min<std::size_t>(total, static_cast<std::size_t>(slots.capacity()));
  BatchProgress progress(total, ::isatty(STDERR_FILENO) != 0);
  CancelToken cancel;
  // Sized in full before the threads start. Each worker writes only the slot of the index it
  // claimed, so the vector needs no lock and never reallocates under them.
  std::vector<FileRecord> records(total);
  std::atomic<std::size_t> next{0};
  {
    InterruptCancels interrupts(cancel);
    auto work = [&] {
      // next++ hands out the old value in one atomic step, so no two workers get the same file.
      // After a cancel no further file is begun.
      for (std::size_t index = next++; index < total && !cancel.cancelled(); index = next++) {
        FileHooks hooks;
        hooks.waitForCores = [&, index](const CommandLineItem& item) {
          // Without --jobs on 8 cores, a still takes 1 slot and up to 8 run together, while an
          // item that uses several threads asks for all 8 and so waits until it can run alone.
          const int weight = !options.jobs && usesSeveralThreads(item) ? slots.capacity() : 1;
          CoreSlots::Lease lease = slots.acquire(weight, cancel);
          // Called only after the slots are granted, so a file still waiting for cores is not
          // shown as running.
          progress.started(index);
          return lease;
        };
        hooks.progress = [&progress, index](double fraction) { progress.moved(index, fraction); };
        hooks.note = [&progress, index](const std::string& note) { progress.noted(index, note); };
        FileRecord record = convertOne(inputs.files[index], plan, hooks, cancel);
        progress.finished(index);
        if (!record.cancelled) {
          // With --json a failed file still gets its record on standard output, with a null
          // output, and its sentence goes to standard error as well.
          if (options.json) {
            progress.print(stdout, recordJson(record).dump());
          } else if (record.output) {
            progress.print(stdout, *record.output);
          }
          if (record.error) {
            // A failure about one file of many, or about the only file's
            // content, starts with the file's name.
            const bool name = (inputs.many || record.aboutSource) && !record.errorNamesFile;
            progress.print(stderr, name ? record.input + ": " + *record.error : *record.error);
          }
        }
        records[index] = std::move(record);
      }
    };
    std::vector<std::thread> threads;
    // Counting starts at 1 because the calling thread is itself a worker. All threads are joined
    // inside this block, so `interrupts` lives until the last of them is done.
    for (std::size_t i = 1; i < workers; ++i) threads.emplace_back(work);
    work();
    for (std::thread& thread : threads) thread.join();
  }
  progress.close();

  std::size_t converted = 0;
  std::size_t failed = 0;
  std::int64_t bytesIn = 0;
  std::int64_t bytesOut = 0;
  for (const FileRecord& record : records) {
    if (record.output) {
      ++converted;
      // Input sizes are added only for converted files, so the two totals in the summary compare
      // the same set.
      bytesIn += record.inputBytes;
      bytesOut += record.bytes;
    } else if (record.error) {
      ++failed;
    }
  }
  if (cancel.cancelled()) {
    std::fprintf(stderr, "Stopped by Ctrl+C after converting %s of %zu; nothing partial was written.\n",
                 plural(converted, "file", "files").c_str(), total);
    // 130 is the shell's usual code for a program ended by Ctrl+C: 128 plus signal number 2. It
    // takes precedence over failures counted earlier.
    return 130;
  }
  if (inputs.many) {
    std::string summary = "Converted " + std::to_string(converted) + " of " + plural(total, "file", "files");
    if (failed > 0) summary += ", " + std::to_string(failed) + " failed";
    if (converted > 0) summary += ": " + formatSize(static_cast<double>(bytesIn)) + " in, " +
                                  formatSize(static_cast<double>(bytesOut)) + " out";
    std::fprintf(stderr, "%s.\n", summary.c_str());
  }
  return failed > 0 ? 1 : 0;
}

}  // namespace corvelo
