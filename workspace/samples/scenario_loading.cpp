// Loading a sample workflow and the generated sample pictures.
#include <set>

#include "engine/failure.hpp"
#include "engine/settings/encoder_capabilities.hpp"
#include "workspace/derived_values.hpp"
#include "workspace/samples/sample_media.hpp"
#include "workspace/samples/scenarios.hpp"
#include "workspace/workspace_session.hpp"

namespace corvelo {
namespace {

// AAC is preferred, then Opus. An empty result makes configureScenario fall back to WAV.
std::string preferredAudioFormat() {
  return platformCanEncode(EncoderCodec::aac) ? "m4a" : platformCanEncode(EncoderCodec::opus) ? "ogg" : "";
}

}  // namespace

// An unknown id, or an export or add already under way, leaves the state untouched but still calls
// done, so a waiting caller is released.
void WorkspaceSession::loadScenario(const std::string& id, std::function<void()> done) {
  const Scenario* scenario = findScenario(id);
  if (!scenario || state_.exporting || state_.adding) {
    if (done) done();
    return;
  }
  state_.adding = true;
  state_.message.clear();
  changed();
  // Remembered so that the later callbacks can tell whether the workspace has moved on since this
  // load began.
  const std::uint64_t generation = generation_;
  // Each path past this point ends here. A stale load leaves the adding flag alone, as it may
  // belong to newer work, yet still reports done.
  auto finish = [this, generation, done = std::move(done)] {
    if (!stale(generation)) {
      state_.adding = false;
      changed();
    }
    if (done) done();
  };
  // Writes the message without a stale check, so callers must have made that check first, as both
  // callbacks below do.
  auto fail = [this, finish](const std::string& text) {
    state_.message = "Could not load scenario: Error: " + text;
    finish();
  };
  SampleFetch fetch = sampleFetch();
  // The job captures only the scenario pointer and a copy of the fetch function, no session state.
  // The pointer stays valid because the scenario list is a static that is never rebuilt.
  core_.runJob(
      [scenario, fetch] {
        return fetchScenarioFiles(*scenario, [&fetch](const std::string& resource, int& status) -> SharedBytes {
          // A stand-alone entry to satisfy the fetch signature; the resource name fills id, label
          // and file name.
          const SampleEntry entry{"", resource, resource, resource, ""};
          try {
            SampleResponse response = fetch(entry, "/fixtures/" + resource);
            status = response.status;
            return response.body;
          } catch (const SampleRequestFailed&) {
            // With no bytes returned, the failure sentence will show 404, not this 0.
            status = 0;
            return nullptr;
          }
        });
      },
      [this, scenario, generation, finish, fail](JobOutcome<std::vector<MediaFile>> outcome) {
        if (stale(generation)) return finish();
        std::vector<MediaFile> files;
        try {
          files = outcome.take();
        } catch (const std::exception& error) {
          return fail(error.what());
        }
        // Counted before the move below empties the vector; it is the second number in "Loaded 2/3
        // files".
        const std::size_t fetched = files.size();
        addFiles(std::move(files), std::nullopt, "sample",
                 [this, scenario, generation, fetched, finish, fail](AddedFiles added) {
                   // Checked again because the workspace may have changed while the files were
                   // being added.
                   if (stale(generation)) return finish();
                   try {
                     std::vector<SourceItem*> items;
                     std::vector<std::string> ids;
                     for (const AddedFile& file : added) {
                       // Files no longer in the queue are skipped, which keeps items and ids in
                       // step.
                       if (SourceItem* item = findItem(state_, file.id)) {
                         items.push_back(item);
                         ids.push_back(item->id);
                       }
                     }
                     configureScenario(*scenario, items, preferredAudioFormat(),
                                       [this](MediaFile file) { return addLayerFile(std::move(file)); });
                     if (scenario->sequence) {
                       state_.sequence = *scenario->sequence;
                       state_.joinSelected = false;
                       state_.individualSlides = false;
                     }
                     state_.selected = ids;
                     if (scenario->assistPrompt && !ids.empty()) {
                       // A single file gets a draft of its own, while several share one batch
                       // draft that lists their ids.
                       if (ids.size() == 1) {
                         state_.fileAssistDrafts[ids.front()] = {{"prompt", *scenario->assistPrompt}};
                       } else {
                         state_.batchAssistDraft = AssistDraft{*scenario->assistPrompt, ids};
                       }
                     }
                     state_.editing.reset();
                     state_.batchSession = ids.size() > 1;
                     // Text that gathered in the message after it was cleared at the start is
                     // kept, with the report on a new line below it.
                     std::string report = state_.message;
                     if (!report.empty() && report.back() != '\n') report += '\n';
                     report += "Loaded " + std::to_string(ids.size()) + "/" + std::to_string(fetched) +
                               " files: " + scenario->title + ". " + scenario->task +
                               " What to check: " + scenario->expect;
                     state_.message = report;
                   } catch (const std::exception& error) {
                     return fail(error.what());
                   }
                   finish();
                 });
      });
}

void WorkspaceSession::addGeneratedSamples(std::function<void()> done) {
  // Passes the function itself, so the pictures are not made at this point.
  addMadeFiles(generatedSamples, std::move(done));
}

}  // namespace corvelo
