#pragma once
// The parts of a source item that drawing its pictures reads.
#include "engine/bytes.hpp"
#include "engine/settings/source_facts.hpp"

namespace corvelo {

struct LayerFiles;

struct RenderItem {
  const SourceFacts& facts;
  const MediaFile& file;
  const MediaFile* preview = nullptr;  // a still image's preview from inspectImage, when kept
  const LayerFiles* layerFiles = nullptr;  // the files its image layers name
};

}  // namespace corvelo
