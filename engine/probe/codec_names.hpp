#pragma once
// The names under which tracks' codecs are reported ("avc", "aac", "pcm-s16", …).
#include <optional>
#include <string>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace corvelo {

// Nothing for codecs this program has no name for.
std::optional<std::string> codecNameOf(AVCodecID id);

}  // namespace corvelo
