/*
 * Reads the join command's arguments, loads each input with the same --set changes, joins them in
 * the order given and writes one output. The arguments are checked in full before an input is
 * loaded: usage errors return 2, an extension that join cannot make returns 1. Loading, joining
 * and writing then run inside runReportingFailures, which supplies the exit code and shares one
 * cancel token with the join.
 */
#include "src/cli/cli_join.hpp"

#include <cmath>
#include <filesystem>
#include <iostream>
#include <optional>

#include "engine/failure.hpp"
#include "engine/image_codecs/picture_decoders.hpp"
#include "engine/join/join_media.hpp"
#include "src/cli/cli_help.hpp"
#include "src/cli/cli_read_file.hpp"
#include "src/cli/cli_run.hpp"

namespace corvelo {
namespace {

namespace fs = std::filesystem;

// The joined options a --set gives: a resize of the first picture's settings
// sizes the canvas, and a custom video bitrate is the join's bitrate.
JoinOptions commandLineJoinOptions(const std::vector<JoinItem>& items, const std::string& format) {
  JoinOptions options;
  for (const JoinItem& item : items) {
    // A sound has no picture to size a canvas by, so the first item that is not audio decides, and
    // the break below ends the search there. With sounds alone the options keep their defaults.
    if (item.source.facts.kind == SourceKind::audio) continue;
    OutputSettings settings = item.settings;
    // An unset resizeMode counts as "width" and takes this branch too; an explicit "original" is
    // what leaves the frame unset.
    if (settings.resizeMode.value_or("width") != "original") {
      // The frame is worked out for the joined format, not the item's own. The settings are a
      // copy, so the item is left as it was.
      if (const auto key = formatFromKey(format)) settings.format = *key;
      options.frame = outputGeometry(item.source.facts, settings);
    }
    if (settings.videoBitrateMode == "custom" && settings.videoBitrate) {
      options.bitrate = static_cast<std::int64_t>(*settings.videoBitrate);
    }
    break;
  }
  return options;
}

}  // namespace

int runJoinCommand(const std::vector<std::string>& args) {
  std::vector<std::string> inputs;
  std::string out;
  double imageSeconds = 1;
  std::vector<nlohmann::json> changes;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An option at the very end has no value and falls through to the last branch: "join a.mp4 -o"
    // answers that -o needs a value after it.
    const bool hasValue = i + 1 < args.size();
    if ((arg == "-o" || arg == "--output") && hasValue) {
      out = args[++i];
    } else if (arg == "--seconds" && hasValue) {
      const std::optional<double> seconds = readSecondsArgument(args[++i]);
      if (!seconds) {
        std::cerr << "The --seconds value must be a number of seconds.\n" << commandUsage("join");
        return 2;
      }
      // A picture shows for 0.1 to 10 seconds in a join.
      if (*seconds < 0.1 || *seconds > 10) {
        // The index already moved onto the value above, so this prints the number as the user
        // typed it.
        std::cerr << "--seconds " << args[i] << " is outside 0.1 to 10; give each picture 0.1 to 10 seconds.\n"
                  << commandUsage("join");
        return 2;
      }
      imageSeconds = *seconds;
    } else if (arg == "--set" && hasValue) {
      if (!readSetArgument(args[++i], changes)) {
        std::cerr << "Write each --set as field=value.\n" << commandUsage("join");
        return 2;
      }
    } else if (!arg.starts_with("-")) {
      inputs.push_back(arg);
    } else {
      const bool needsValue = arg == "-o" || arg == "--output" || arg == "--seconds" || arg == "--set";
      std::cerr << arg << (needsValue ? " needs a value after it.\n" : " is not an option of join; the options are below.\n")
                << commandUsage("join");
      return 2;
    }
  }
  if (inputs.empty() || out.empty() || out.ends_with("/")) {
    std::cerr << (inputs.empty() ? "Name the files to join.\n"
                  : out.empty()  ? "Name the output with -o, such as -o joined.mp4.\n"
                                 : "Name the output file with -o, not a folder: such as -o joined.mp4.\n")
              << commandUsage("join");
    return 2;
  }
  // "Talk.MP4" becomes "mp4": extension() keeps the dot, which is then erased, and the case is
  // lowered for the checks below. A name without an extension leaves the format empty.
  std::string format = fs::path(out).extension().string();
  if (!format.empty()) format.erase(0, 1);
  for (char& c : format) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!isJoinVisual(format) && !isJoinAudio(format)) {
    std::cerr << "Name the output with .mp4, .webm, .gif, .wav, .mp3, .m4a or .ogg.\n";
    return 1;
  }

  CancelToken cancel;
  return runReportingFailures([&] {
    // Comes before the inputs are loaded, so a failure here costs no loading or encoding.
    requireOutputFolder(out);
    std::vector<JoinItem> items;
    for (const std::string& input : inputs) {
      try {
        CommandLineItem item = loadCommandLineItem(input, changes);
        items.push_back(JoinItem{item.source, item.settings});
      } catch (const Failure& failure) {
        // Among many files, the failure names the one it is about.
        throw FileNamedFailure(failureNamingFile(failure, input));
      }
    }
    ConversionResult result;
    {
      InterruptCancels interrupts(cancel);
      result = joinMedia(items, format, terminalProgress(), cancel, kJoinByteBudget, kJoinLongestSide, imageSeconds,
                         commandLineJoinOptions(items, format));
    }
    clearProgress();
    // The name is empty because the output path already ends in a file name; a trailing slash was
    // refused above.
    std::cout << writeCommandOutput(out, "", *result.blob) << "\n";
    return 0;
  }, cancel);
}

}  // namespace corvelo
