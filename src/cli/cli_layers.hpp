#pragma once
// Layers given on the command line: each is laid over the defaults of a new
// layer of its kind, and a `file` given as a path is read: a subtitle file
// becomes the layer's cues, a picture or a sound is kept among the layer
// files that the conversion carries.
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/layers/layer_files.hpp"
#include "engine/settings/source_facts.hpp"

namespace corvelo {

struct CommandLineLayers {
  std::vector<nlohmann::json> layers;
  std::shared_ptr<LayerFiles> files;
};

// Fails with "Use at most 12 layers.", a sentence about a layer of no known
// kind, or a sentence naming a layer file that cannot be read or parsed.
CommandLineLayers resolveCommandLineLayers(const std::vector<nlohmann::json>& given, const SourceFacts& facts);

}  // namespace corvelo
