#pragma once
// The preview of the item being edited: stills of the original and the
// output at the preview position, a clip to play, and what they were made for.
#include <optional>
#include <string>
#include <vector>

#include "engine/estimate/preview_result.hpp"
#include "workspace/queue/source_item.hpp"

namespace corvelo {

struct ShownPreview {
  std::string itemId;
  std::string key;  // the settings, position and image duration it was made for
  std::optional<BlobRef> original;
  std::optional<BlobRef> output;
  std::optional<BlobRef> clip;
  std::optional<double> start;  // the clip's stretch of the source timeline
  std::optional<double> end;
  std::optional<std::string> note;
  // The original still as drawn: a settings change at the same position
  // shows it again (an item's file never changes).
  std::optional<SourceStill> drawnOriginal;
};

// Sections measured for an item's estimate, with the settings they were
// encoded with apart from the trim: a change of the trim alone measures
// only the sections it has not measured yet.
struct KnownSections {
  std::string itemId;
  std::string settingsKey;
  std::vector<MeasuredSection> sections;
};

struct PreviewPane {
  std::optional<ShownPreview> shown;
  // What the current item, its settings and its position ask for now.
  std::string key;
  bool loading = false;
  std::optional<std::string> error;
  std::optional<KnownSections> known;
};

}  // namespace corvelo
