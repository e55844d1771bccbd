#pragma once
// The File Editor's tool tabs for one item, and which item is an image clip.
#include <string>
#include <vector>

#include "workspace/queue/source_item.hpp"

namespace corvelo {

// "Trim", "Resize", "Audio", "Background", in that order, as far as they
// apply to the item and its output format.
std::vector<std::string> editorTabs(const SourceItem& item);

// A still image exported to a video format on its own.
bool isImageClip(const SourceItem& item);

}  // namespace corvelo
