/*
 * Runs the probe and convert commands of the command line. runConvertCommand works in stages: it
 * parses the arguments, checks the output name and folder, loads the source with its settings, and
 * then either prints an estimate or converts and writes. Settings arguments gather in one list of
 * changes that loadCommandLineItem receives, so everything that adds to the list must run before
 * it. Wrong usage answers 2, and a Failure caught here answers 1.
 */
#include "src/lib/cli_convert.hpp"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <optional>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>

#include "engine/dispatch/convert_item.hpp"
#include "engine/estimate/build_preview.hpp"
#include "engine/estimate/calculated_estimate.hpp"
#include "engine/failure.hpp"
#include "engine/probe/source_probe.hpp"
#include "engine/settings/default_settings.hpp"
#include "engine/settings/output_file_type.hpp"
#include "engine/settings/settings_change.hpp"
#include "engine/settings/settings_json.hpp"
#include "engine/layers/layer_files.hpp"
#include "src/export_files/export_directories.hpp"
#include "src/lib/cli_layers.hpp"
#include "src/lib/cli_output_format.hpp"
#include "src/lib/cli_run.hpp"
#include "src/source_files/source_files.hpp"

namespace corvelo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kConvertUsage =
    "usage: corvelo convert FILE -o OUT [--settings JSON] [--set field=value]...\n"
    "       corvelo convert FILE --estimate [--at SECONDS] [--settings JSON] [--set field=value]...\n"
    "       OUT is a file, or a folder ending in \"/\". --estimate prints the calculated and the\n"
    "       measured size estimate as JSON and writes nothing.\n";

// What an item's settings will give, without writing anything: the
// calculated estimate and the one its preview at `position` measures.
nlohmann::json estimateJson(const ConversionSource& source, const OutputSettings& settings, double position,
                            const CancelToken& cancel) {
  nlohmann::json json = nlohmann::json::object();
  // Either estimate can be absent; it then appears as null, so both keys are present in the
  // output.
  const auto calculated = calculatedEstimate(source.facts, settings);
  json["calculated"] = calculated ? nlohmann::json(*calculated) : nlohmann::json(nullptr);
  const PreviewResult preview = buildPreview(source, settings, position, cancel);
  // A preview error ends the command even though the calculated estimate is already there.
  if (preview.error) throw Failure(*preview.error);
  json["measured"] = preview.estimate ? nlohmann::json(*preview.estimate) : nlohmann::json(nullptr);
  return json;
}

}  // namespace

// Text that parses as JSON keeps its type and anything else becomes a string: 80 gives a number,
// true a boolean, and webp, which is not JSON, the string "webp".
nlohmann::json setValue(const std::string& text) {
  nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  return value.is_discarded() ? nlohmann::json(text) : value;
}

int runProbeCommand(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::cerr << "usage: corvelo probe FILE\n";
    return 2;
  }
  try {
    ProbedSource probed = probeSource(readSource(args[0]));
    std::cout << probeFactsJson(probed).dump(2) << "\n";
    return 0;
  } catch (const Failure& failure) {
    std::cerr << failure.what() << "\n";
    return 1;
  }
}

int runConvertCommand(const std::vector<std::string>& args) {
  std::string input;
  std::string out;
  bool estimate = false;
  std::optional<double> at;
  std::vector<nlohmann::json> changes;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An option that needs a value but comes last matches none of its branches. It starts with
    // "-", so it cannot become the input either and ends in the usage text.
    const bool hasValue = i + 1 < args.size();
    if ((arg == "-o" || arg == "--output") && hasValue) {
      out = args[++i];
    } else if (arg == "--estimate") {
      estimate = true;
    } else if (arg == "--at" && hasValue) {
      at = readSecondsArgument(args[++i]);
      if (!at) {
        std::cerr << "The --at value must be a number of seconds.\n";
        return 2;
      }
    } else if (arg == "--settings" && hasValue) {
      nlohmann::json json = nlohmann::json::parse(args[++i], nullptr, false);
      if (json.is_discarded() || !json.is_object()) {
        std::cerr << "The --settings value must be one JSON object.\n";
        return 2;
      }
      changes.push_back(std::move(json));
    } else if (arg == "--set" && hasValue) {
      if (!readSetArgument(args[++i], changes)) {
        std::cerr << "Write each --set as field=value.\n";
        return 2;
      }
    } else if (input.empty() && !arg.starts_with("-")) {
      // Only the first plain argument is taken as the input; a second one falls through to the
      // usage text.
      input = arg;
    } else {
      std::cerr << kConvertUsage;
      return 2;
    }
  }
  // Exactly one of -o and --estimate must be given. With neither, the comparison is true == true,
  // and with both it is false == false, so both cases print the usage.
  if (input.empty() || out.empty() == !estimate) {
    std::cerr << kConvertUsage;
    return 2;
  }
  // The output's extension chooses the format, and a contradiction is
  // refused before the source is read.
  std::optional<NamedOutput> named;
  try {
    if (!out.empty() && !namesFolder(out)) {
      named = namedOutput(out);
      // Extends changes, so it has to come before loadCommandLineItem reads them.
      addNamedFormat(*named, out, changes);
    }
    // Checked ahead of the conversion, so an unusable folder is reported before any long work.
    if (!out.empty()) requireOutputFolder(out);
  } catch (const Failure& failure) {
    std::cerr << failure.what() << "\n";
    return 1;
  }

  CancelToken cancel;
  return runReportingFailures([&] {
    CommandLineItem item = loadCommandLineItem(input, changes);
    const ProbedSource& probed = item.probed;
    const OutputSettings& settings = item.settings;
    const ConversionSource& source = item.source;
    // This second check of the name needs the probed facts and final settings, which exist only
    // after loading.
    if (named) checkNamedOutput(*named, probed.facts, settings);
    if (estimate) {
      InterruptCancels interrupts(cancel);
      // Without --at, the preview is taken at the start position from the settings.
      std::cout << estimateJson(source, settings, at.value_or(settings.start), cancel).dump(2) << "\n";
      return 0;
    }
    ConversionResult result;
    {
      // The inner scope ends before the output is written, so from then on Ctrl+C has its earlier
      // effect again. Destroying the object also raises the cancel flag, so the token must not
      // serve later work.
      InterruptCancels interrupts(cancel);
      result = convertItem(source, settings, terminalProgress(), cancel);
    }
    clearProgress();
    // stem drops only the last extension: "photo.old.png" converted to an extension "webp" gives
    // "photo.old-corvelo.webp".
    const std::string name = fs::path(probed.file.name).stem().string() + "-corvelo." +
                             std::string(outputFileType(probed.facts, settings).extension);
    std::cout << writeCommandOutput(out, name, *result.blob) << "\n";
    return 0;
  });
}

}  // namespace corvelo
