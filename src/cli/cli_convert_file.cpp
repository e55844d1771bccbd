/*
 * Takes one input from its path to a written output: the item is loaded with the plan's changes,
 * checked against the output's name, converted while a lease on the cores is held, then written.
 * No state is kept between calls; what the files share arrives through the plan, the hooks and the
 * cancel token.
 */
#include "src/cli/cli_convert_file.hpp"

#include <filesystem>

#include "engine/dispatch/convert_item.hpp"
#include "engine/failure.hpp"
#include "engine/settings/output_file_type.hpp"
#include "engine/settings/output_format.hpp"
#include "src/cli/cli_max_size.hpp"

namespace corvelo {

bool usesSeveralThreads(const CommandLineItem& item) {
  return item.probed.facts.kind == SourceKind::video || isVideoFormat(item.settings.format);
}

FileConversion convertFile(const std::string& input, const ConvertPlan& plan, const FileHooks& hooks,
                           const CancelToken& cancel) {
  const CommandLineItem item = loadCommandLineItem(input, plan.changes);
  // Done before waiting for cores, so a mismatched name fails without costing an encode.
  if (plan.named) checkNamedOutput(*plan.named, item.probed.facts, item.settings);
  ConversionResult result;
  {
    // The inner block ends the lease before the output is written, so waiting conversions get the
    // cores back sooner.
    const CoreSlots::Lease cores = hooks.waitForCores(item);
    result = plan.maxSize ? convertWithinSize(item, *plan.maxSize, hooks.progress, hooks.note, cancel)
                          : convertItem(item.source, item.settings, hooks.progress, cancel);
  }
  // A file finished as Ctrl+C came is not written: the run stops as it was asked.
  if (cancel.cancelled()) throw Cancelled("Cancelled");
  const std::string name =
      commandOutputName(item.probed.file.name, outputFileType(item.probed.facts, item.settings).extension);
  return FileConversion{writeCommandOutput(plan.out, name, *result.blob), result.bytes};
}

}  // namespace corvelo
