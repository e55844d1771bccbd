/*
 * Carries out one typed request on one file and writes the result to the path given with -o.
 * runAskCommand sorts the arguments into an Ask, then calls runAsk inside the shared failure
 * reporting. runAsk probes the file, turns the text into a plan and branches on its kind: a meme
 * conversion, a fit to the settings asked for, a local pixel edit or the generative edit. A cutout
 * that the local edit finds unsuitable goes on to generativeEdit, which needs the user's
 * confirmation before it contacts any service. runAsk answers 0 once the output is written and 1
 * for a request it turns away.
 */
#include "src/cli/cli_ask.hpp"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>

#include "assistant/http_call.hpp"
#include "assistant/image_edit_client.hpp"
#include "assistant/interpret_request.hpp"
#include "assistant/meme_request.hpp"
#include "assistant/request_text.hpp"
#include "assistant/size_limit.hpp"
#include "engine/color/local_image_edit.hpp"
#include "engine/dispatch/convert_item.hpp"
#include "engine/failure.hpp"
#include "engine/probe/source_probe.hpp"
#include "engine/settings/default_settings.hpp"
#include "engine/settings/output_file_type.hpp"
#include "engine/settings/settings_change.hpp"
#include "engine/settings/settings_json.hpp"
#include "engine/text/code_points.hpp"
#include "src/channel/channel.hpp"
#include "src/cli/cli_help.hpp"
#include "src/cli/cli_read_file.hpp"
#include "src/cli/cli_run.hpp"
#include "src/lib/host.hpp"
#include "src/platform/dialogs.hpp"
#include "src/platform/file_manager.hpp"
#include "assistant/activity_log.hpp"

namespace corvelo {
namespace {

namespace fs = std::filesystem;

// Shared by the two checks in runAsk that turn away a source that is not a still image.
constexpr const char* kNeedsImageText =
    "That request needs an image. For video, try making an animated GIF with caption text.";

// By the time runAsk receives this, runAskCommand has made sure that `out` is not empty and that
// `request` is trimmed and not empty.
struct Ask {
  std::string input;
  std::string request;
  std::string out;
  bool confirmed = false;
};


// Prints the processing log's lines as they are now, from `from` on.
std::size_t printLog(const ActivityLog& log, std::size_t from) {
  for (std::size_t i = from; i < log.entries.size(); ++i) {
    std::cout << log.entries[i].place << ": " << log.entries[i].detail << "\n";
  }
  // The answer is the index to pass as `from` next time, so that entries already shown are not
  // printed twice.
  return log.entries.size();
}

// The generative edit: nothing leaves the machine without --yes.
int generativeEdit(const Ask& ask, const ProbedSource& probed, const std::string& reason, const CancelToken& cancel) {
  std::cout << reason << "\n";
  // This return comes before the host is built, so without --yes not even the status request goes
  // out.
  if (!ask.confirmed) {
    std::cout << "Nothing was uploaded. Run the same command with --yes to send a copy of this image (up to "
                 "1536 px per side) and your request to the configured image-edit provider.\n";
    return 1;
  }
  // The editing service runs where the page would reach it: on a channel of
  // this process, on the loopback address, behind its own secret.
  std::signal(SIGPIPE, SIG_IGN);
  // Locals are destroyed in reverse order, so these two must be declared before `host`, which is
  // built from them.
  NoDialogs dialogs;
  DesktopFileManager fileManager;
  Host host(dialogs, fileManager);
  EditServiceAddress service;
  service.origin = host.channel().origin();
  service.cookie = std::string(kSecretCookie) + "=" + host.channel().secret();

  ActivityLog log;
  log.log(kPlaceOnDevice, "Checking generative edit access. Sent only a status request, without the prompt or media.");
  std::size_t printed = printLog(log, 0);
  const std::string mode = checkImageEditAvailable(service, cancel);
  log.log(kPlaceOnDevice, "Editing available (" + mode + "). Uploading after confirmation with --yes.");
  printed = printLog(log, printed);
  // The item points into `probed` for its preview, so `probed` has to outlive the call below. The
  // pointer is null when the probe gave no image.
  const RenderItem item{probed.facts, probed.file, probed.image ? &probed.image->preview : nullptr};
  MediaFile edited;
  try {
    edited = submitImageEdit(service, item, ask.request, mode, cancel, log);
  } catch (const TransferTimedOut&) {
    // submitImageEdit adds to the log as it works. Both handlers print what it added before
    // passing the failure on, so the user sees how far the upload came.
    printLog(log, printed);
    throw Failure("The edit timed out. Check provider usage before submitting again.");
  } catch (...) {
    printLog(log, printed);
    throw;
  }
  printLog(log, printed);
  std::cout << writeCommandOutput(ask.out, edited.name, *edited.bytes) << "\n";
  return 0;
}

int runAsk(const Ask& ask, const CancelToken& cancel) {
  ProbedSource probed = probeCommandLineSource(ask.input, StillProbe::full);
  // These are the defaults for this source; the meme and settings branches apply their patch on
  // top of them.
  OutputSettings settings = settingsForNewItem(probed.facts, probed.notice).settings;
  const RequestPlan plan = interpretRequest(ask.request);
  // Numbers the rules read but no output can have are refused before the
  // note that would repeat them.
  if (plan.target && !std::isfinite(*plan.target)) {
    throw Failure("That size limit is too large to use; ask for one such as \"under 250 KB\" or \"under 8 MB\".");
  }
  // Written as !(x >= 1) rather than x < 1 so that a NaN is refused too. A width of 0.5 stops
  // here, and %.15g puts it in the sentence as 0.5, where std::to_string would give 0.500000.
  if (const auto width = plan.patch.find("width"); width != plan.patch.end() && width->is_number() &&
                                                   !(width->get<double>() >= 1)) {
    char number[32];
    std::snprintf(number, sizeof number, "%.15g", width->get<double>());
    throw Failure("An output cannot be " + std::string(number) +
                  " px wide; ask for a width of at least 1 px, such as \"800 px wide\".");
  }
  std::cout << ruleMatchNote(plan) << "\n";
  const bool still = isStillImage(probed.facts);

  switch (plan.kind) {
    case PlanKind::unknown:
      // What the rules understood goes to standard output; a refusal, to
      // standard error.
      std::cerr << "Try \u201cunder 250 KB\u201d, \u201cenhance lighting\u201d, or \u201creplace the sky with a "
                   "sunset\u201d.\n";
      return 1;
    case PlanKind::premium:
      if (!still) {
        std::cerr << kNeedsImageText << "\n";
        return 1;
      }
      return generativeEdit(ask, probed, "This edit needs a cloud image model.", cancel);
    case PlanKind::meme: {
      if (probed.facts.kind != SourceKind::video) {
        std::cerr << "Open a video or animated GIF individually to make a GIF meme.\n";
        return 1;
      }
      const MemeRequest meme = applyMemeRequest(probed.facts, settings, plan.captions);
      // The patch has to be applied before convertItem, and before outputFileType below, which
      // picks the extension from the patched settings.
      settings = applySettingsChange(probed.facts, settings, settingsChangeFromJson(meme.patch));
      ConversionSource source{probed.facts, probed.file, nullptr};
      const ConversionResult result = convertItem(source, settings, ProgressCallback(), cancel);
      std::cout << meme.summary << "\n";
      if (meme.shortened) {
        std::cout << "Used the first 6 seconds of your selection. Adjust Trim to choose up to 15 seconds.\n";
      }
      const std::string extension(outputFileType(probed.facts, settings).extension);
      std::cout << writeCommandOutput(ask.out, commandOutputName(probed.file.name, extension), *result.blob)
                << "\n";
      return 0;
    }
    // Settings, cutout and enhance plans leave the switch here, because all of them share the
    // still-image check that follows.
    default:
      break;
  }
  if (!still) {
    std::cerr << kNeedsImageText << "\n";
    return 1;
  }
  if (plan.kind == PlanKind::settings) {
    std::cout << "Encoding on this device and measuring each result against the requested settings.\n";
    const ConversionSource source{probed.facts, probed.file, nullptr};
    const SizeLimitTest test = fitSizeLimit(source, settings, plan, cancel);
    // No second encode follows. The settings are brought up to date only so that outputFileType
    // gives the extension of the format the test settled on.
    settings = applySettingsChange(probed.facts, settings, settingsChangeFromJson(test.patch));
    std::cout << probed.file.name << " \u2192 " << upperCased(formatKey(test.format)) << ", " << test.width
              << " \u00d7 " << test.height << ", " << groupedNumber(test.bytes) << " bytes ("
              << test.encodes << (test.encodes == 1 ? " test encode" : " test encodes") << ").\n";
    // The accepted test encode is the output: the same picture at the same
    // settings, already measured under the limit.
    const std::string extension(outputFileType(probed.facts, settings).extension);
    std::cout << writeCommandOutput(ask.out, commandOutputName(probed.file.name, extension), *test.encoded)
              << "\n";
    return 0;
  }

  std::cout << "Applying a local pixel edit. 0 API tokens.\n";
  // Unknown, premium, meme and settings plans have all returned by now, so whatever is not a
  // cutout is treated as an enhancement.
  const LocalEditKind kind = plan.kind == PlanKind::cutout ? LocalEditKind::cutout : LocalEditKind::enhance;
  const RenderItem item{probed.facts, probed.file, probed.image ? &probed.image->preview : nullptr};
  MediaFile edited;
  try {
    edited = localImageEdit(item, kind);
  } catch (const CutoutUnsuitableError& unsuitable) {
    std::cout << probed.file.name << ": " << unsuitable.what() << "\n";
    return generativeEdit(ask, probed, "Local cutout could not isolate the subject in these images.", cancel);
  }
  std::cout << "Created " << edited.name << " (" << groupedNumber(static_cast<double>(edited.bytes->size()))
            << " bytes).\n";
  std::cout << writeCommandOutput(ask.out, edited.name, *edited.bytes) << "\n";
  return 0;
}

}  // namespace

int runAskCommand(const std::vector<std::string>& args) {
  Ask ask;
  std::vector<std::string> words;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if ((args[i] == "-o" || args[i] == "--output") && i + 1 < args.size()) {
      ask.out = args[++i];
    } else if (args[i] == "--yes") {
      ask.confirmed = true;
    } else if (args[i].starts_with("-") && words.size() != 1) {
      std::cerr << commandUsage("ask");
      return 2;
    } else {
      words.push_back(args[i]);
    }
  }
  // The request must arrive as one argument. Typed without quotes, under 250 KB counts as three
  // words beside the file and ends here.
  if (words.size() != 2 || ask.out.empty()) {
    std::cerr << commandUsage("ask");
    return 2;
  }
  ask.input = words[0];
  ask.request = trimmedText(words[1]);
  if (ask.request.empty()) {
    std::cerr << "Type a request, such as \"under 250 KB as webp\".\n" << commandUsage("ask");
    return 2;
  }
  // Declared outside the lambda because runReportingFailures is given the same token as the work
  // it runs.
  CancelToken cancel;
  return runReportingFailures([&] {
    // The output folder is checked first, so a bad -o is reported before time goes into probing,
    // encoding or an upload.
    requireOutputFolder(ask.out);
    InterruptCancels interrupts(cancel);
    return namingSourceFailures(ask.input, [&] { return runAsk(ask, cancel); });
  }, cancel);
}

}  // namespace corvelo
