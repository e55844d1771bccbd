/*
 * Gives each source kind its lowercase label and tells whether a source is a GIF kept as video.
 */
#include "engine/settings/source_facts.hpp"

#include <strings.h>

namespace corvelo {

const char* kindName(SourceKind kind) {
  switch (kind) {
    case SourceKind::video: return "video";
    case SourceKind::audio: return "audio";
    case SourceKind::image: return "image";
  }
  // Reached only by a value outside the enumerators.
  return "video";
}

bool isAnimatedGif(const SourceFacts& facts) {
  return facts.kind == SourceKind::video && ::strcasecmp(facts.inputFormat.c_str(), "GIF") == 0;
}

}  // namespace corvelo
