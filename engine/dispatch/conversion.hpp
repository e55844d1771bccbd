#pragma once
// What a conversion takes and gives: one source item (its probed facts and
// its bytes), and the finished output.
#include <cstdint>
#include <string>

#include "engine/bytes.hpp"
#include "engine/settings/source_facts.hpp"

namespace corvelo {

struct ConversionSource {
  SourceFacts facts;
  MediaFile file;
};

struct ConversionResult {
  SharedBytes blob;
  std::string mimeType;
  std::int64_t bytes = 0;
};

}  // namespace corvelo
