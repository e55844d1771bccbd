#pragma once
// Commands that reframe a GIF being made from one video or animated GIF:
// crop to a ratio, zoom, replace a colour, set the canvas background.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/settings/output_settings.hpp"
#include "engine/settings/source_facts.hpp"

namespace corvelo {

struct GifCommand {
  nlohmann::json patch;
  std::string summary;
};

// Nothing when `text` is no GIF command; fails with the command's sentence on
// unusable values (a crop under 2 pixels, a zoom outside 100–400 %, an
// unknown colour).
std::optional<GifCommand> gifCommandPatch(std::string_view text, const SourceFacts& item,
                                          const OutputSettings& settings);

}  // namespace corvelo
