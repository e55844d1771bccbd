#pragma once
// Deciding what kind of source an added file is and recording its facts, or
// refusing it with the sentence the user sees.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/bytes.hpp"
#include "engine/image_codecs/image_inspection.hpp"
#include "engine/settings/source_facts.hpp"

namespace corvelo {

struct ProbedSource {
  SourceFacts facts;
  MediaFile file;  // the file to keep for the item, possibly rewritten
  std::optional<std::string> notice;  // shown under the format chooser
  // Still images: the size, thumbnail and preview found while probing, so the
  // picture is not decoded a second time.
  std::optional<ImageFacts> image;
};

// How much of a still image probing decodes. `full` decodes the picture for
// the thumbnail and preview the window shows (ProbedSource::image). `facts`
// reads its size from the headers alone and leaves `image` empty, for callers
// that show neither: a picture damaged past its headers is then refused only
// when it is decoded for the conversion.
enum class StillProbe { full, facts };

// Throws Failure with the user's sentence when the file cannot be a source.
ProbedSource probeSource(const MediaFile& file, StillProbe still = StillProbe::full);

// The facts and notice under their field names; absent values are left out.
nlohmann::json probeFactsJson(const ProbedSource& probed);

}  // namespace corvelo
