#pragma once
// What the command line's engine commands share: reading a source file as
// an item with its settings, Ctrl+C as cancellation, progress on a
// terminal, and writing the output without replacing an existing file.
#include <atomic>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/dispatch/conversion.hpp"
#include "engine/probe/source_probe.hpp"
#include "engine/settings/output_settings.hpp"
#include "engine/transcode/cancel_token.hpp"

namespace corvelo {

MediaFile readSource(const std::string& path);

// The source at `path` read and probed; a failure that does not name the
// file is a SourceFailure.
ProbedSource probeCommandLineSource(const std::string& path, StillProbe still);

// One source file probed, with the default settings of a new item and the
// changes laid over them in order (a quality as the slider sets it);
// command-line layers are resolved.
struct CommandLineItem {
  ProbedSource probed;
  ConversionSource source;
  OutputSettings settings;
};
CommandLineItem loadCommandLineItem(const std::string& path, const std::vector<nlohmann::json>& changes);

// Reads one "--set field=value" into a settings change; false when it is
// not of that form.
bool readSetArgument(const std::string& pair, std::vector<nlohmann::json>& changes);

// A quality is the quality slider's: unless the same command chooses the
// video bitrate mode, it also turns the video bitrate to follow the quality.
void followQualitySlider(std::vector<nlohmann::json>& changes);

// A finite number of seconds written in full, else nothing.
std::optional<double> readSecondsArgument(const std::string& text);

// Ctrl+C raises the conversion's cancellation flag instead of killing the
// process, so the conversion stops at its next checkpoint and cleans up.
class InterruptCancels {
 public:
  explicit InterruptCancels(CancelToken token);
  ~InterruptCancels();

 private:
  sigset_t previous_{};
  std::atomic<bool> finished_{false};
  std::thread watcher_;
};

// "Converting… 42%" on standard error, when it is a terminal.
ProgressCallback terminalProgress();
void clearProgress();

// Runs a command's work and answers its exit code: the work's own, 1 with
// the sentence of a failure (or of the system), 130 when `interrupted` (the
// token Ctrl+C raises) stopped it.
int runReportingFailures(const std::function<int()>& work, const CancelToken& interrupted);

// Fails with a sentence naming the folder when the folder that `out` writes
// into is missing, as a missing export folder does in the window: the
// command line creates no folders. A file name that cannot be written fails
// with what is wrong with it and what is allowed.
void requireOutputFolder(const std::string& out);

// The name an output takes in a folder: the source's name without its
// extension and "-corvelo", made a safe file name as the window makes it.
std::string commandOutputName(const std::string& sourceName, std::string_view extension);

// Writes the bytes into `out` (a file, or a folder ending in "/" with the
// name `fallbackName`), numbering the name when it is taken. Answers the
// path written.
std::string writeCommandOutput(const std::string& out, const std::string& fallbackName, const Bytes& bytes);

}  // namespace corvelo
