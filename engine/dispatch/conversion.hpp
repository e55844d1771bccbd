#pragma once
// What a conversion takes and gives: one source item (its probed facts and
// its bytes), and the finished output.
#include <cstdint>
#include <string>

#include "engine/bytes.hpp"
#include "engine/settings/source_facts.hpp"

namespace corvelo {

struct LayerFiles;

struct ConversionSource {
  SourceFacts facts;
  MediaFile file;
  // The files that the settings' image and audio layers name.
  std::shared_ptr<const LayerFiles> layerFiles;
};

struct ConversionResult {
  SharedBytes blob;
  std::string mimeType;
  std::int64_t bytes = 0;
};

}  // namespace corvelo
