/*
 * Runs the probe and convert commands from their raw arguments. Probing reads one file and prints
 * its facts as JSON. Converting first has the arguments read, then either prints an estimate or
 * builds a ConvertPlan and a file list for runConvertBatch. Exit code 2 means the command itself
 * was wrong, 1 that the work failed.
 */
#include "src/cli/cli_convert.hpp"

#include <iostream>
#include <optional>

#include "engine/estimate/build_preview.hpp"
#include "engine/estimate/calculated_estimate.hpp"
#include "engine/failure.hpp"
#include "engine/probe/source_probe.hpp"
#include "src/cli/cli_batch.hpp"
#include "src/cli/cli_convert_args.hpp"
#include "src/cli/cli_help.hpp"
#include "src/cli/cli_output_format.hpp"
#include "src/cli/cli_read_file.hpp"
#include "src/cli/cli_run.hpp"

namespace corvelo {
namespace {

// What an item's settings will give, without writing anything: the
// calculated estimate and the one its preview at `position` measures.
nlohmann::json estimateJson(const ConversionSource& source, const OutputSettings& settings, double position,
                            const CancelToken& cancel) {
  nlohmann::json json = nlohmann::json::object();
  const auto calculated = calculatedEstimate(source.facts, settings);
  // A missing estimate is written as null, so both keys are present in every answer.
  json["calculated"] = calculated ? nlohmann::json(*calculated) : nlohmann::json(nullptr);
  const PreviewResult preview = buildPreview(source, settings, position, cancel);
  // buildPreview reports its failure in the result; throwing it here hands it to the same
  // reporting as every other failure.
  if (preview.error) throw Failure(*preview.error);
  json["measured"] = preview.estimate ? nlohmann::json(*preview.estimate) : nlohmann::json(nullptr);
  return json;
}

int printEstimate(const std::string& input, const std::vector<nlohmann::json>& changes, std::optional<double> at) {
  CancelToken cancel;
  return runReportingFailures([&] {
    return namingSourceFailures(input, [&] {
      CommandLineItem item = loadCommandLineItem(input, changes);
      InterruptCancels interrupts(cancel);
      // Without --at the preview is taken at the start position in the item's settings.
      std::cout << estimateJson(item.source, item.settings, at.value_or(item.settings.start), cancel).dump(2) << "\n";
      return 0;
    });
  }, cancel);
}

}  // namespace

nlohmann::json setValue(const std::string& text) {
  // The false argument makes a parse error come back as a discarded value instead of an exception.
  // So 800 becomes a number, true a boolean and webp, which is not JSON, the text "webp".
  nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  return value.is_discarded() ? nlohmann::json(text) : value;
}

int runProbeCommand(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::cerr << (args.empty() ? "Name the file to probe.\n" : "probe takes one file; probe the others one at a time.\n")
              << commandUsage("probe");
    return 2;
  }
  try {
    ProbedSource probed = probeSource(readSource(args[0]));
    std::cout << probeFactsJson(probed).dump(2) << "\n";
    return 0;
  } catch (const Failure& failure) {
    std::cerr << failureNamingFile(failure, args[0]) << "\n";
    return 1;
  }
}

int runConvertCommand(const std::vector<std::string>& args) {
  std::optional<ConvertArguments> read = readConvertArguments(args);
  // readConvertArguments has already printed the reason and the usage.
  if (!read) return 2;
  // The argument reader accepts --estimate only with exactly one input, so front() exists.
  if (read->estimate) return printEstimate(read->inputs.front(), read->changes, read->at);

  ConvertPlan plan;
  plan.out = read->out;
  plan.changes = read->changes;
  plan.maxSize = read->maxSize;
  BatchInputs inputs;
  // Everything that can be refused from the command itself is refused
  // before any file is read: the output's name and folder.
  try {
    // `named` is set only when -o is a single file, and the check on several inputs below relies
    // on that. addNamedFormat works on plan.changes, so it must come after they are copied in.
    if (!namesFolder(plan.out)) {
      plan.named = namedOutput(plan.out);
      addNamedFormat(*plan.named, plan.out, plan.changes);
    }
    requireOutputFolder(plan.out);
    inputs = expandBatchInputs(read->inputs);
  } catch (const Failure& failure) {
    std::cerr << failure.what() << "\n";
    return 1;
  }
  // This has to wait for expandBatchInputs, because a single folder name also counts as many.
  if (inputs.many && plan.named) {
    std::cerr << "Several files go into a folder: end -o with /.\n" << commandUsage("convert");
    return 2;
  }
  return runConvertBatch(inputs, plan, BatchOptions{read->jobs, read->json});
}

}  // namespace corvelo
