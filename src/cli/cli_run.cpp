/*
 * Carries a conversion command from its arguments to the written file. A source is read, probed
 * and given default settings, the typed changes are laid over them, and layers are resolved last,
 * from the settings that result. Around that work, a watcher thread turns Ctrl+C into a cancelled
 * token, and runReportingFailures turns what the work throws into a sentence and an exit code. The
 * output goes through ExportDirectories under a name that does not replace an existing file.
 */
#include "src/cli/cli_run.hpp"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "engine/failure.hpp"

#include "engine/settings/default_settings.hpp"
#include "engine/settings/settings_change.hpp"
#include "engine/settings/settings_json.hpp"
#include "engine/text/code_points.hpp"
#include "src/export_files/export_directories.hpp"
#include "src/export_files/export_name.hpp"
#include "src/cli/cli_convert.hpp"
#include "src/cli/cli_layers.hpp"
#include "src/cli/cli_output_format.hpp"
#include "src/cli/cli_read_file.hpp"
#include "src/cli/cli_set_values.hpp"
#include "src/source_files/source_files.hpp"
#include "workspace/runs/output_naming.hpp"

namespace corvelo {

namespace fs = std::filesystem;

MediaFile readSource(const std::string& path) {
  MediaFile file;
  file.name = fs::path(path).filename().string();
  file.bytes = std::make_shared<const Bytes>(readCommandLineFile(path, kSourceReadLimit, "Corvelo reads files of up to 100 MB"));
  // The time is extra: when stat fails, the file keeps its default modifiedMs and the read still
  // succeeds. Seconds and nanoseconds join as milliseconds, so 5 s and 250,000,000 ns give 5250.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    file.modifiedMs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
  }
  return file;
}

// Only the probe is wrapped as a SourceFailure. Failures of the read stay outside the try, because
// readCommandLineFile has already named the file in them and a second wrapping would lose that
// mark.
ProbedSource probeCommandLineSource(const std::string& path, StillProbe still) {
  MediaFile file = readSource(path);
  try {
    return probeSource(file, still);
  } catch (const Failure& failure) {
    throw SourceFailure(failure.what());
  }
}

CommandLineItem loadCommandLineItem(const std::string& path, const std::vector<nlohmann::json>& changes) {
  CommandLineItem item;
  // The command line shows no thumbnail or preview: the picture is decoded
  // once, by the conversion.
  item.probed = probeCommandLineSource(path, StillProbe::facts);
  const SourceFacts& facts = item.probed.facts;
  item.settings = settingsForNewItem(facts, item.probed.notice).settings;
  // The slider rule may add fields, so it works on a copy of the caller's changes.
  std::vector<nlohmann::json> sliderChanges = changes;
  followQualitySlider(sliderChanges);
  for (const auto& change : sliderChanges) {
    item.settings = applySettingsChange(facts, item.settings, settingsChangeFromJson(change));
  }
  // Checked once all changes are in, since a later one can replace an earlier value or the resize
  // mode that decides which sizes count. Without typed changes the defaults are not checked.
  if (!changes.empty()) checkTypedSettings(item.settings);
  item.source = ConversionSource{facts, item.probed.file, nullptr};
  if (item.settings.layers) {
    CommandLineLayers layers = resolveCommandLineLayers(*item.settings.layers, facts);
    item.settings.layers = std::move(layers.layers);
    item.source.layerFiles = std::move(layers.files);
  }
  return item;
}

// Splits at the first equals sign, so "a=b=c" sets field a from "b=c". A pair without the sign, or
// with nothing before it, is refused and leaves the changes as they were.
bool readSetArgument(const std::string& pair, std::vector<nlohmann::json>& changes) {
  const auto equals = pair.find('=');
  if (equals == std::string::npos || equals == 0) return false;
  changes.push_back({{pair.substr(0, equals), setValue(pair.substr(equals + 1))}});
  return true;
}

// The mode is looked for in the whole list before anything is altered, so a videoBitrateMode typed
// after the quality still counts as the command's choice.
void followQualitySlider(std::vector<nlohmann::json>& changes) {
  for (const auto& change : changes) {
    if (change.contains("videoBitrateMode")) return;
  }
  for (auto& change : changes) {
    if (!change.contains("quality")) continue;
    change["videoBitrateMode"] = "quality";
    change["videoBitrate"] = nullptr;
  }
}

// strtod stops at the first character it cannot use, so "1.5s" leaves "s" and is refused. Empty
// text needs its own test, as nothing is left over there either, and "inf" parses but is not
// finite.
std::optional<double> readSecondsArgument(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(value)) return std::nullopt;
  return value;
}

InterruptCancels::InterruptCancels(CancelToken token) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // The mask belongs to the calling thread and is inherited by threads it starts afterwards. It
  // must therefore be set before the watcher starts, and this object made before any worker
  // threads, or a signal could reach a thread that does not block it.
  pthread_sigmask(SIG_BLOCK, &signals, &previous_);
  // A second Ctrl+C while the work stops is taken here too, so that it is
  // not left pending to end the process once the mask is restored.
  watcher_ = std::thread([this, signals, token] {
    int received = 0;
    while (sigwait(&signals, &received) == 0 && !finished_.load()) token.cancel();
  });
}

InterruptCancels::~InterruptCancels() {
  // Wake the watcher with a signal it also takes, telling it that the work
  // is over rather than interrupted, then restore the mask.
  finished_.store(true);
  // The flag has to be set before this signal. Otherwise the watcher could wake, see unfinished
  // work, cancel the token and wait again, and the join would not return.
  pthread_kill(watcher_.native_handle(), SIGTERM);
  watcher_.join();
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

namespace {
// Redraws only when the whole percent changes: 0.421 and 0.428 both show 42, so the second call
// prints nothing.
void showProgress(double fraction) {
  static int shown = -1;
  const int percent = static_cast<int>(fraction * 100);
  if (percent == shown) return;
  shown = percent;
  std::fprintf(stderr, "\rConverting… %3d%%", percent);
  std::fflush(stderr);
}
}  // namespace

ProgressCallback terminalProgress() {
  return ::isatty(STDERR_FILENO) ? ProgressCallback(showProgress) : ProgressCallback();
}

void clearProgress() {
  if (::isatty(STDERR_FILENO)) std::fputs("\r\033[K", stderr);
}

// Exceptions other than the three kinds caught here pass through to the caller.
int runReportingFailures(const std::function<int()>& work, const CancelToken& interrupted) {
  try {
    return work();
  } catch (const Cancelled&) {
    clearProgress();
    // Only Ctrl+C (or a stop signal) cancels a command; any other
    // cancellation is a stop nobody asked for.
    if (interrupted.cancelled()) {
      std::cerr << "Stopped by Ctrl+C before finishing; nothing was written.\n";
      return 130;
    }
    std::cerr << "The work stopped before finishing and nothing was written; run the command again.\n";
    return 1;
  } catch (const Failure& failure) {
    clearProgress();
    std::cerr << failure.what() << "\n";
    return 1;
  } catch (const fs::filesystem_error& error) {
    std::cerr << osErrorText(error.code().value()) << "\n";
    return 1;
  }
}

void requireOutputFolder(const std::string& out) {
  if (!namesFolder(out)) {
    if (auto problem = exportNameProblem(withoutBidiControls(fs::path(out).filename().string()))) {
      throw Failure(*problem);
    }
  }
  // A bare name such as "clip.mp4" has no parent path; it means the current folder, which needs no
  // check.
  const fs::path folder = namesFolder(out) ? fs::path(out) : fs::path(out).parent_path();
  if (folder.empty()) return;
  std::error_code error;
  if (fs::is_directory(folder, error)) return;
  std::string name = folder.string();
  // Drops the closing slash for the sentence only, so "out/" reads "out"; the root "/" stays
  // whole.
  if (name.size() > 1 && name.ends_with("/")) name.pop_back();
  if (fs::exists(folder, error)) throw Failure(name + " is not a folder; choose a folder for the output.");
  throw Failure("The folder " + name + " does not exist; create it or choose another folder for the output.");
}

std::string commandOutputName(const std::string& sourceName, std::string_view extension) {
  return expandNamePattern(kBuiltInPattern, baseNameOf(sourceName), 1, extension) + "." + std::string(extension);
}

std::string writeCommandOutput(const std::string& out, const std::string& fallbackName, const Bytes& bytes) {
  fs::path folder;
  std::string name;
  if (namesFolder(out)) {
    folder = fs::path(out);
    name = fallbackName;
  } else {
    folder = fs::path(out).parent_path();
    // A typed name keeps everything but the bidirectional controls, which
    // could make it read with another extension.
    name = withoutBidiControls(fs::path(out).filename().string());
  }
  requireOutputFolder(out);
  ExportDirectories writer;
  // The writer needs a real folder, so an empty one is registered as ".". The answer below joins
  // the folder as typed, so "clip.mp4" does not come back as "./clip.mp4".
  ExportFolderRef ref = writer.registerFolder(folder.empty() ? "." : folder.string());
  auto written = writer.write(ref.token, name, bytes, "keep-both");
  // The name comes from the writer, not from `name`, because a taken name is numbered.
  return (folder / *written).string();
}

}  // namespace corvelo
