#pragma once
// Turning a video or animated GIF into a captioned GIF meme: the settings
// change with its caption layers.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/settings/output_settings.hpp"
#include "engine/settings/source_facts.hpp"

namespace corvelo {

struct MemePatch {
  nlohmann::json patch;
  bool shortened = false;  // the trim was over 15 s and now lasts 6 s
};

struct MemeRequest {
  nlohmann::json patch;
  bool shortened = false;
  bool newMeme = false;  // false when only the captions of an existing meme change
  std::string summary;
};

// A caption layer a meme request added.
bool isMemeCaption(const nlohmann::json& layer);

// Fails with the sentence of what stands in the way: not a clip with a
// picture, enabled audio layers, an empty trim, more than 12 layers.
MemePatch memePatch(const SourceFacts& item, const OutputSettings& settings, const std::vector<std::string>& captions);

MemeRequest applyMemeRequest(const SourceFacts& item, const OutputSettings& settings,
                             const std::vector<std::string>& captions);

}  // namespace corvelo
