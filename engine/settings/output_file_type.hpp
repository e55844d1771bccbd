#pragma once
// The file extension and media type of an item's output.
#include <string_view>

#include "engine/settings/output_settings.hpp"
#include "engine/settings/source_facts.hpp"

namespace corvelo {

struct OutputFileType {
  std::string_view extension;  // without the dot
  std::string_view mimeType;
};

// The format's own type, except that an image sequence of a video or animated
// GIF (an image format other than "ico" with `imageMode` "sequence") is a ZIP
// archive of frames.
OutputFileType outputFileType(const SourceFacts& item, const OutputSettings& settings);

}  // namespace corvelo
