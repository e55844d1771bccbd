#pragma once
// The settings a new item starts with: the base record, then the adjustments
// for its kind (animated GIF, still image, audio, video).
#include <optional>
#include <string>

#include "engine/settings/encoder_capabilities.hpp"
#include "engine/settings/output_settings.hpp"
#include "engine/settings/source_facts.hpp"

namespace corvelo {

// The base record: "webm", the whole duration, the width capped at 1080 and
// made even (640 when the width is unknown or 0), nothing resized.
OutputSettings defaultSettings(double duration, int width);

struct NewItemSettings {
  OutputSettings settings;
  std::optional<std::string> videoFormatNotice;  // the item's notice afterwards
};

// The settings of a newly added item, and its format notice: `notice` is the
// notice the item already carries (kept in front of a new one). The encoder
// answer decides the default container of a video.
NewItemSettings settingsForNewItem(const SourceFacts& facts,
                                   const std::optional<std::string>& notice,
                                   const EncoderCapabilities& encoders);

// The same with this machine's encoders.
NewItemSettings settingsForNewItem(const SourceFacts& facts,
                                   const std::optional<std::string>& notice = std::nullopt);

}  // namespace corvelo
