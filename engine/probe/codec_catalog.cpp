/*
 * Collects the codecs registered in libavcodec into two lists, encoders and decoders, each sorted
 * by kind and then by name.
 */
#include "engine/probe/codec_catalog.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <tuple>

namespace corvelo {
namespace {

std::string kindOf(AVMediaType type) {
  switch (type) {
    case AVMEDIA_TYPE_VIDEO: return "video";
    case AVMEDIA_TYPE_AUDIO: return "audio";
    case AVMEDIA_TYPE_SUBTITLE: return "subtitle";
    default: return "other";
  }
}

}  // namespace

CodecCatalog listCodecs() {
  CodecCatalog catalog;
  void* state = nullptr;
  // The iterator keeps its place in `state`, which must start out null; a null codec ends the
  // loop.
  while (const AVCodec* codec = av_codec_iterate(&state)) {
    // long_name may be null, and a std::string must not be built from a null pointer, so the short
    // name stands in.
    CodecEntry entry{codec->name, codec->long_name ? codec->long_name : codec->name,
                     kindOf(codec->type)};
    (av_codec_is_encoder(codec) ? catalog.encoders : catalog.decoders).push_back(std::move(entry));
  }
  auto byKindAndName = [](const CodecEntry& a, const CodecEntry& b) {
    return std::tie(a.kind, a.name) < std::tie(b.kind, b.name);
  };
  std::sort(catalog.encoders.begin(), catalog.encoders.end(), byKindAndName);
  std::sort(catalog.decoders.begin(), catalog.decoders.end(), byKindAndName);
  return catalog;
}

}  // namespace corvelo
