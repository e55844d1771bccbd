#pragma once
// The codecs the media library offers on this machine, for the codec
// diagnostics page.
#include <string>
#include <vector>

namespace corvelo {

struct CodecEntry {
  std::string name;
  std::string longName;
  std::string kind;  // "video", "audio", "subtitle" or "other"
};

struct CodecCatalog {
  std::vector<CodecEntry> encoders;
  std::vector<CodecEntry> decoders;
};

CodecCatalog listCodecs();

}  // namespace corvelo
