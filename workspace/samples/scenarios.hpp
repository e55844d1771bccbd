#pragma once
// The sample workflows of the empty workspace: what each loads, the
// settings it applies to what it loaded, and what it asks the user to try.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/bytes.hpp"
#include "engine/layers/layer_files.hpp"
#include "workspace/queue/source_item.hpp"
#include "workspace/workspace_state.hpp"

namespace corvelo {

struct Scenario {
  std::string id;
  std::string title;
  std::string media;  // "images", "video", "audio", "mixed"
  std::vector<std::string> features;
  std::string task;
  std::string expect;
  std::optional<std::string> assistPrompt;
  std::optional<int> imageCount;
  std::optional<SequenceSettings> sequence;
};

// In list order.
const std::vector<Scenario>& scenarios();
const Scenario* findScenario(const std::string& id);

// A program resource under "/fixtures/", and the name it is added under.
struct ScenarioFixture {
  std::string resource;
  std::string name;
  std::string mediaType;
};

// What a workflow loads, in order: resources to fetch, or files made here.
struct ScenarioFile {
  std::optional<ScenarioFixture> fixture;
  std::optional<MediaFile> made;
};
std::vector<ScenarioFile> scenarioFiles(const Scenario& scenario);

// Fetches a resource: its bytes, or the HTTP-like status it failed with.
using FixtureFetch = std::function<SharedBytes(const std::string& resource, int& status)>;
// The files themselves; fails with "Fixture unavailable: NAME (STATUS)".
std::vector<MediaFile> fetchScenarioFiles(const Scenario& scenario, const FixtureFetch& fetch);

// Keeps a made sound for a layer and answers its reference.
using KeepLayerFile = std::function<LayerFileRef(MediaFile)>;

// Lays the workflow's settings over each new item's settings and moves its
// cursor to its start. `preferredAudio` is "m4a", "ogg" or empty.
void configureScenario(const Scenario& scenario, std::vector<SourceItem*>& items, const std::string& preferredAudio,
                       const KeepLayerFile& keepLayerFile);

}  // namespace corvelo
